/*
 * Sends one mail through a fixed sequence: trim the fields, refuse a missing login or an unusable
 * port, configure the transport, fill in sender and attachments, then send. A refusal returns
 * false at once, so the stage entries 1.3.a to 1.3.d in the mail log show how far a call came. The
 * port and transport refusals write no entry of their own and leave 1.3.b as the last stage. A
 * failed send is logged with the password masked.
 */
#include "printing/email.h"

#include "frame/log.h"
#include "platform/mail/mail.h"
#include "platform/os/os.h"
#include "runtime/registry.h"
#include "runtime/secrets.h"
#include "runtime/text.h"

#include <cmath>
#include <vector>

namespace printing {
namespace {

void mailLog(const std::string& line) { frame::appendLog(frame::kMailLog, line); }

// The items of the attachments text up to the first empty or blank one, blanks kept.
std::vector<std::string> attachmentItems(const std::string& list) {
    // The end of the text closes the last item, so no comma is needed after it. "a.pdf,b.pdf"
    // gives two items, while "a.pdf,,b.pdf" gives one, because the empty item ends the list.
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(start, end - start);
        if (rt::trim(item).empty()) break;
        items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

std::string number(long n) { return std::to_string(n); }

}  // namespace

bool EMAIL(const std::string& server, const std::string& from, const std::string& to, const std::string& subject,
           const std::string& body, const std::string& attachments, const std::string& bcc, const std::string& user,
           const std::string& password, double port, const std::string& documentCode) {
    rt::RunningRoutine running("EMAIL");
    mail::Message m;
    m.from = rt::trim(from);
    m.to = rt::trim(to);
    m.subject = rt::trim(subject);
    m.body = rt::trim(body);
    mailLog("Enviar Correo 1.3.a " + frame::logStamp());
    const std::string account = rt::trimRight(user), secret = rt::trimRight(password);
    if (account.empty() || secret.empty()) {
        mailLog("Son requeridos nombre de usuario: " + account + rt::W1252(" y contraseña: ") + frame::logStamp());
        return false;
    }
    mailLog("Verificando Correo 1.3.b " + frame::logStamp());
    const std::vector<std::string> items = attachmentItems(attachments);

    // The range test has to come before the cast to int below, which is undefined for a value that
    // int cannot hold. 465 passes; 465.5 and an infinite value do not.
    const bool wholePort = std::isfinite(port) && port == std::floor(port) && std::fabs(port) < 1e6;
    if (!wholePort) return false;
    const auto transport = mail::Transport::configure({rt::trimRight(server), static_cast<int>(port), account, secret});
    if (!transport.ok()) return false;
    mailLog("Correo por enviar 1.3.c " + frame::logStamp());

    m.sender = "Factura Electronica Colombia";
    m.organization = "Morvanta ERP";
    for (const std::string& item : items)
        if (os::fileExists(os::localPath(item))) m.attachments.push_back(os::localPath(rt::trim(item)));
    m.bcc = rt::trimRight(bcc);
    m.messageKey = rt::trim(documentCode);
    if (const auto sent = transport.value().send(m); !sent.ok()) {
        // One entry of three lines; the values' own line breaks become blanks, secrets asterisks.
        const mail::Failure& failed = sent.reason();
        // Both the mail's own fields and the failure's description go through the masking, since
        // either could contain the password.
        const auto clean = [&](const std::string& text) { return rt::withoutSecrets(text, {secret}); };
        frame::appendLog(frame::kMailLog, {clean(m.from + "," + m.to + "," + m.subject + "," + m.body + "," +
                                                 "No se pudo enviar el mensaje"),
                                           clean("Error: " + number(failed.code) + "SubC: " + number(failed.subCode) +
                                                 "OSCode: " + number(failed.osCode) + "SubSystem: " + failed.subsystem),
                                           clean("Mensaje: " + failed.description) + frame::logStamp()});
        return false;
    }
    mailLog("Correo Enviado 1.3.d " + frame::logStamp());
    return true;
}

}  // namespace printing
