#pragma once

// The mail sender: one mail over SMTP with login and an encrypted connection, a plain-text body,
// blind copies and file attachments, each step written to the mail log "Errores\eTarsoMFE.txt".

#include <string>

namespace printing {

// Sends one mail; true when the server took it, false on every failure. from, to, subject and
// body are trimmed; server, user, password and bcc lose their trailing blanks. attachments
// holds paths separated by ",", read up to the first empty or blank item; an item that names no
// existing file as written is left out, any other is attached (trimmed) under its bare name.
// to and bcc may hold several addresses separated by ";"; the blind copies go into the envelope
// only. The password is never written anywhere. A document's code (documentCode, trimmed) gives
// the message the same Message-ID each time that document is sent; without one it is unique.
bool EMAIL(const std::string& server, const std::string& from, const std::string& to, const std::string& subject,
           const std::string& body, const std::string& attachments, const std::string& bcc, const std::string& user,
           const std::string& password, double port, const std::string& documentCode = "");

}  // namespace printing
