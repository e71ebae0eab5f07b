/*
 * Builds a sales document, an invoice or a note, from the runtime variables and a SalesKind that
 * says where the kinds differ. Control runs from the export check and the customer lookups to the
 * figures, then to the document code hashed over their totals, then to the XML, and last to the
 * signer. The steps share state through vars(): the lookups store customer data there that the
 * party writers read back later, so their order matters. Number, date, time and tax ids travel as
 * finished texts in SalesCodeInput, so the file shows the same characters that were hashed.
 */
#include "documents/ubl_sales.h"

#include "documents/codes.h"
#include "documents/lookups.h"
#include "documents/signers.h"
#include "documents/ubl_common.h"
#include "documents/ubl_sales_figures.h"
#include "frame/log.h"
#include "frame/numbers.h"
#include "runtime/date.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/vars.h"

namespace documents::ubl {

namespace {

using rt::Value;
using rt::vars;

// The document's code (CUFE of an invoice with the technical key, CUDE of a note with the
// PIN), the note text that stands for an empty observation (the same input without the
// secret) and its input, whose texts the document writes as they stand, so that the
// authority recomputes the code from the document.
struct DocumentCode {
    std::string code, noteText;
    SalesCodeInput in;
};

// Needs the finished totals: line extension, VAT, INC and payable enter the hash as amountText
// writes them, so a payable of 119 counts as "119.00". Any later change to a total would leave the
// code out of step with the amounts in the file.
DocumentCode computeCode(bool note, const DocumentTotals& t, const std::string& issueDate,
                         const std::string& issueTime) {
    // Filled by position, so the order here must follow the fields of SalesCodeInput; two texts
    // swapped would still compile and give another code.
    const SalesCodeInput in{rt::trim(codeInput("CNROFAVE")),
                            issueDate,
                            issueTime,
                            amountText(t.lineExtension),
                            amountText(t.tax(kVat)),
                            amountText(t.tax(kInc)),
                            amountText(0),  // ICA is not a tax of these documents
                            amountText(t.payable),
                            codeInput("FNIT"),
                            rt::trim(codeInput("CRIFCLI")),
                            codeInput("FTIPAMB")};
    const std::string secret = vars().text(note ? "FPIN" : "FCLAVETECNICA");
    // The input goes back with the code so that the header, the parties, the QR lines and the
    // signer reuse these texts instead of reading the variables again.
    return {sha384Hex(salesCodeText(in, secret)), salesCodeText(in, ""), in};
}

// Writes the trimmed text back into the variable, so that later readers see it. A value that is
// not text is left untouched and keeps its type.
void trimIfText(std::string_view name) {
    const Value v = vars().read(name);
    if (v.isText()) vars().assign(name, rt::trim(v.asText()));
}

// What the referenced invoice gives a note.
struct BillingReference {
    std::string number, code, date;
};

// Follows a chain: the note's own number finds the invoice number, which is trimmed and stored in
// CNROFAVA, and that number then finds the invoice's code and date. The first assignment must come
// before the other two lookups, which use it as their key.
BillingReference readBillingReference() {
    vars().assign("CNROFAVA", rt::trim(FUNSELFAVE(vars().read("CNROFAVE"), "NroFaVA").asText()));
    const Value referenced = vars().read("CNROFAVA");
    return {vars().text("CNROFAVA"), rt::trim(FUNSELFAVE(referenced, "CUFE").asText()),
            frame::NTOCSQL(FUNSELFAVE(referenced, "FecFaVe").asDate())};
}

// The note's correction concept: the concept its header holds for the authority (CCODCNCFE of
// a credit note, CCODCNDFE of a debit note) when that is one of the authority's list, else the
// last concept ("other").
std::string correctionConcept(const SalesKind& kind) {
    const int concepts = kind.correctionConcepts;
    const Value held = vars().read(kind.conceptVariable);
    for (int c = 1; c <= concepts; ++c) {
        // A number must equal the concept exactly, and a text must match its plain digits once
        // trimmed. " 3 " gives "3", while "03" or 2.5 matches nothing, and a credit note then
        // falls through to "5".
        const bool same =
            held.isNumber() ? held.asNumber() == c : held.isText() && rt::trim(held.asText()) == std::to_string(c);
        if (same) return std::to_string(c);
    }
    return std::to_string(concepts);
}

Address issuerAddress() {
    Address a;
    a.id = vars().text("ZZONEMP");
    a.city = vars().text("ZCIUEMP");
    a.state = vars().text("ZESTEMP");
    // The subentity code is the first two characters of the zone: "11001" gives "11". An empty
    // zone gives an empty code, since substr from position 0 does not throw.
    a.subentityCode = a.id.substr(0, 2);
    a.line = trimmed("FDIRECCION");
    setDomesticCountry(a);
    return a;
}

// The identification of the customer, as the invoice's party and as a note line's agent: a NIT
// (scheme 31) carries its check digit, as the party's cbc:CompanyID does.
Attrs customerIdAttrs(bool agency) {
    // For a scheme other than 31 the schemeID attribute is still passed, with an empty value, so
    // the attribute list keeps the same shape for each customer.
    const std::string scheme = vars().text("FSCHEMENAME");
    Attrs attrs = {{"schemeID", scheme == "31" ? trimmed("CRIFCLIDV") : ""}, {"schemeName", scheme}};
    if (agency) {
        attrs.emplace_back("schemeAgencyID", "195");
        attrs.emplace_back("schemeAgencyName", agencyName());
    }
    return attrs;
}

// The party from issuerParty has no location, so it is filled in here; registeredAtLocation then
// repeats that same address as the registration address. The registration ID is the series
// CSERIEFV on a note and FPREFIX on an invoice, and only an invoice carries the industry code.
void writeSupplierParty(Writer& w, bool note, const std::string& taxId) {
    Party p = issuerParty("cac:AccountingSupplierParty", taxId);
    if (!note) p.industryCode = vars().text("FACTECO");
    p.named = true;
    p.location = issuerAddress();
    p.registeredAtLocation = true;
    p.legalEntity = Party::LegalEntity{vars().text(note ? "CSERIEFV" : "FPREFIX"), vars().text("ZREGEMISOR")};
    p.contact = Party::Contact{vars().text("FCONTACTO"), vars().text("FTELEFONO"), vars().text("FEMAIL"),
                               vars().text("FWEBSITE")};
    writeParty(w, p);
}

// Relies on variables that buildSalesDocument has set from the customer lookups: FSCHEMENAME,
// COBSCLI and CCODGRUT are read here. It also relies on partnerParty having filled the location,
// which is dereferenced without a test.
void writeCustomerParty(Writer& w, bool note, bool exportDoc, const std::string& taxId) {
    Party p = partnerParty("cac:AccountingCustomerParty", taxId, "CDIRCLI");
    if (exportDoc) {  // every export customer gets "US", whatever its country
        p.location->countryCode = "US";
        p.location->countryName = trimmed("CPAIS");
        p.location->languageId = "en";
    } else {
        setDomesticCountry(*p.location);
    }
    p.registeredAtLocation = true;
    // A domestic invoice adds the agency attributes and an export invoice goes without them. A
    // note has no such block here and identifies the customer on its lines instead, through
    // writeAgentParty.
    if (!note) p.identification = customerIdAttrs(!exportDoc);
    p.named = true;
    p.name = trimmed("CNOMCLI");
    p.taxIdAttrs = companyIdAttrs(trimmed("CRIFCLIDV"), vars().text("FSCHEMENAME"));
    p.taxLevel = rt::textOrEmpty(vars().read("COBSCLI"));
    p.taxLevelList = rt::trim(vars().text("CCODGRUT"));
    p.legalEntity = Party::LegalEntity{std::nullopt, vars().text("ZREGADQUIRENTE")};
    p.contact = Party::Contact{trimmed("CREPCON"), trimmed("CTELCLI"), trimmed("CCORREO"), std::nullopt};
    writeParty(w, p);
}

// Called inside the open cac:Item of a note line. The closes must match the opens one for one, or
// the elements that follow would land at the wrong depth.
void writeAgentParty(Writer& w, const std::string& taxId) {
    w.open("cac:InformationContentProviderParty");
    w.open("cac:PowerOfAttorney");
    w.open("cac:AgentParty");
    writePartyIdentification(w, taxId, customerIdAttrs(true));
    w.close();
    w.close();
    w.close();
}

// Writes a line from figures already computed; nothing is recalculated here, so the line agrees
// with the totals that were hashed. The elements follow a fixed sequence, and a new one has to go
// in at its place in that sequence, not at the end.
void writeLine(Writer& w, const SalesKind& kind, const DocumentCurrency& currency, int number,
               const SalesLineFigures& f, const std::string& customerTaxId) {
    const SalesLine& l = f.line;
    const Attrs cur = {{"currencyID", currency.code}};
    const std::string quantity = amountText(l.quantity);
    w.open(kind.line);
    w.leaf("cbc:ID", countText(number));
    if (kind.note) w.leaf("cbc:Note", "");
    w.leaf(kind.quantity, quantity, {{"unitCode", "94"}});
    w.leaf("cbc:LineExtensionAmount", amountText(f.carried.lineExtension), cur);
    if (currency.foreign && kind.lineFreeOfCharge) w.leaf("cbc:FreeOfChargeIndicator", "false");
    for (const TaxTotal& t : f.carried.taxes) {
        // This first pass over the taxes picks out the bag tax alone, for the reference price. The
        // second pass below writes each tax of the line, the bag tax included.
        if (t.scheme.id != kBagTax.id) continue;
        w.open("cac:PricingReference");  // the schema puts the price reference before the taxes
        w.open("cac:AlternativeConditionPrice");
        w.leaf("cbc:PriceAmount", amountText(t.amount), cur);
        w.leaf("cbc:PriceTypeCode", "01");
        w.close();
        w.close();
    }
    // A line without a discount gets no discount block at all, rather than one with zero amounts.
    if (f.discount != 0)
        writeLineDiscount(w, currency.code, number, rt::textOrEmpty(vars().read("CCODDTOFE")), l.discount, f.discount,
                          f.gross);
    for (const TaxTotal& t : f.carried.taxes) writeTaxTotal(w, currency.code, t);
    w.open("cac:Item");
    w.leaf("cbc:Description", l.description);
    if (currency.foreign) {
        w.leaf("cbc:BrandName", l.brand);
        w.leaf("cbc:ModelName", l.model);
    }
    writeItemIdentification(w, l.code);
    if (currency.foreign) {
        w.open("cac:AdditionalItemIdentification");
        w.leaf("cbc:ID", l.tariffHeading,
               {{"schemeAgencyID", "195"}, {"schemeID", "999"}, {"schemeName", "Partida Arancelaria"}});
        w.close();
    }
    if (kind.note) writeAgentParty(w, customerTaxId);
    w.close();
    writeLinePrice(w, currency.code, f.price, l.quantity, f.gross);
    w.close();
}

// What the header writer needs beyond the variables.
struct Header {
    // kind and code are references, so a Header must not outlive the objects it was built from.
    // The builder passes it as a temporary that lasts just for the writeHeader call.
    const SalesKind& kind;
    bool exportDoc;
    std::string currency, typeCode;
    std::string remark;  // the observation COBSVEN, trimmed
    const DocumentCode& code;
    std::size_t lineCount;
    BillingReference billing;  // notes
    std::string correction;    // notes: the correction concept
};

void writeHeader(Writer& w, const Header& h) {
    const bool note = h.kind.note;
    w.leaf("cbc:UBLVersionID", "UBL 2.1");
    w.leaf("cbc:CustomizationID", h.kind.customizationId);
    w.leaf("cbc:ProfileID", rt::W1252(h.kind.profile));
    const SalesCodeInput& in = h.code.in;
    w.leaf("cbc:ProfileExecutionID", in.environment);
    w.leaf("cbc:ID", in.number);
    w.leaf("cbc:UUID", h.code.code,
           {{"schemeID", in.environment}, {"schemeName", note ? "CUDE-SHA384" : "CUFE-SHA384"}});
    w.leaf("cbc:IssueDate", in.date);
    w.leaf("cbc:IssueTime", in.time);
    if (!h.kind.typeCodeElement.empty()) w.leaf(h.kind.typeCodeElement, h.typeCode);
    // The fallback serves both cbc:Note and a note's discrepancy description. The billing
    // reference further down takes the remark itself, which may be empty.
    const std::string noteText = h.remark.empty() ? h.code.noteText : h.remark;
    w.leaf("cbc:Note", noteText);
    const Attrs currencyList = {{"listID", "ISO 4217 Alpha"},
                                {"listAgencyID", "6"},
                                {"listAgencyName", "United Nations Economic Commission for Europe"}};
    // The code list attributes are dropped only for a note in a foreign currency; an export
    // invoice and domestic documents keep them.
    w.leaf("cbc:DocumentCurrencyCode", h.currency, note && h.exportDoc ? Attrs{} : currencyList);
    w.leaf("cbc:LineCountNumeric", countText(static_cast<double>(h.lineCount)));
    if (note) {
        w.open("cac:DiscrepancyResponse");  // the schema puts it before the billing reference
        w.leaf("cbc:ReferenceID", h.billing.number);
        w.leaf("cbc:ResponseCode", h.correction);
        w.leaf("cbc:Description", noteText);
        w.close();
        w.open("cac:BillingReference");
        w.open("cac:InvoiceDocumentReference");
        w.leaf("cbc:ID", h.billing.number);
        w.leaf("cbc:UUID", h.billing.code, {{"schemeName", "CUFE-SHA384"}});
        w.leaf("cbc:IssueDate", h.billing.date);
        w.leaf("cbc:DocumentDescription", h.remark);
        w.close();
        w.close();
    } else {
        w.open("cac:InvoicePeriod");
        w.leaf("cbc:StartDate", in.date);
        w.leaf("cbc:EndDate", in.date);
        w.close();
        w.open("cac:OrderReference");
        w.leaf("cbc:ID", rt::textOrEmpty(vars().read("COBSVEN3")));
        w.close();
        w.open("cac:ReceiptDocumentReference");
        w.leaf("cbc:ID", rt::textOrEmpty(vars().read("COBSVEN2")));
        w.close();
    }
}

// An export without an exchange rate would be written with every amount at 0: it is refused
// before anything is written, with a line naming it in the cycle's log.
void requireExchangeRate() {
    // The type is tested before the value, so a rate that is not a number is refused just like
    // zero or a negative one.
    const Value rate = vars().read("CMONEXT");
    if (rate.isNumber() && rate.asNumber() > 0) return;
    const std::string number = trimmed("CNROFAVE");
    frame::cycleLog("xml_sin_tasa_de_cambio " + number);
    throw rt::RuntimeError("no exchange rate for the foreign-currency document " + number);
}

}  // namespace

// Returns the document code once the file stands complete in the send folder and the signer has
// its arguments. An exception on the way skips the steps after it, so a failed write never reaches
// handOff.
std::string buildSalesDocument(const SalesKind& kind) {
    rt::VarScope scope;
    const bool note = kind.note;
    // A filled CINCOTERM alone makes the document an export. The flag then decides the currency,
    // the customer's country, the delivery terms and the exchange rate block.
    const bool exportDoc = !vars().read("CINCOTERM").isBlank();
    if (exportDoc) requireExchangeRate();

    // The invoice's file (and signer number) leaves the series out; a note keeps its whole number.
    const std::string fileNumber =
        note ? trimmed("CNROFAVE") : withoutSeries(vars().text("CNROFAVE"), vars().text("CSERIEFV"));
    const std::string file = sendFolderFile(fileNumber);

    const Value customer = vars().read("CCODCLI");
    // These lookups come before the XML because partnerParty and writeCustomerParty take the
    // customer's data from the variables, not from arguments.
    vars().assign("FSCHEMENAME", schemeCode(FUNSELCLI(customer, "TDCLI")));
    vars().assign("CZONPOS", municipalityCode(FUNSELCLI(customer, "ZonPos")));
    vars().assign("CCODGRUT", FUNSELCLI(customer, "CodGruT"));
    vars().assign("COBSCLI", FUNSELCLI(customer, "ObsCli"));

    const std::string local = vars().text("FCURRENCYCODE");
    // A domestic document uses the local currency with a factor of 1; an export takes CDIVISAD and
    // CFACTORMON.
    const DocumentCurrency currency{exportDoc ? rt::textOrEmpty(vars().read("CDIVISAD")) : local, exportDoc,
                                    exportDoc ? vars().number("CFACTORMON") : 1};
    // Must precede computeCode, which hashes these totals.
    const SalesFigures figures = computeSalesFigures(note, currency);
    const DocumentTotals& totals = figures.totals;

    const rt::Date documentDate = vars().date("CFECFAVE");
    const std::string issueDate = frame::NTOCSQL(documentDate);
    // The offset is part of the time text: a CHORA of "10:15:00" is hashed, and written as
    // cbc:IssueTime, as "10:15:00-05:00".
    const DocumentCode code = computeCode(note, totals, issueDate, codeInput("CHORA") + "-05:00");
    const SalesCodeInput& in = code.in;
    const std::string typeCode(exportDoc && !note ? "02" : kind.typeCode);
    vars().assign("CDESTEFE", FUNSELTEFE(vars().read("CCODTEFE"), "DesTEFE"));
    // Has to run before COBSVEN is copied into remark, and before the writers read the other
    // three.
    for (const char* name : {"COBSVEN", "COBSVEN2", "COBSVEN3", "COBSCLI"}) trimIfText(name);
    const Value remark = vars().read("COBSVEN");
    const BillingReference billing = note ? readBillingReference() : BillingReference{};
    const std::string correction = note ? correctionConcept(kind) : "";

    // The signer finds the file complete or not at all.
    writeWhole(file, [&](const std::string& partial) {
        Writer w(partial);
        Attrs root = {{"xmlns:ds", kNsDs},   {"xmlns:xades", kNsXades}, {"xmlns:cac", kNsCac},
                      {"xmlns:sts", kNsSts}, {"xmlns:ext", kNsExt},     {"xmlns:cbc", kNsCbc}};
        if (note)
            root.emplace_back("xmlns", kind.defaultNamespace);
        else
            root.insert(root.begin(), {"xmlns", std::string(kind.defaultNamespace)});
        // The root stays open until the close after the last line, so all that is written in
        // between becomes its content.
        w.open(kind.root, root);

        QrText qr;
        // Number, tax ids and total are reused from the code's input, except NroFactura, which is
        // the file number and so lacks the series on an invoice.
        qr.lines = {{"NroFactura", fileNumber},
                    {"NitFacturador", in.issuerTaxId},
                    {"NitAdquiriente", in.partnerTaxId},
                    {"FechaFactura", rt::formatDate(documentDate)},
                    {"ValorTotalFactura", in.total},
                    {"CUFE", code.code},
                    {"URL", vars().text("ZURLCONSULTAHAB") + "/Document/FindDocument?documentKey=" + code.code +
                                "&partitionKey=co|06|94&emissionDate=" + rt::formatDateCompact(documentDate)}};
        writeExtensions(w, !note, securityCode(in.number), qr);
        writeHeader(w, {kind, exportDoc, currency.code, typeCode, remark.isBlank() ? "" : rt::textOrEmpty(remark), code,
                        figures.lines.size(), billing, correction});
        writeSupplierParty(w, note, in.issuerTaxId);
        writeCustomerParty(w, note, exportDoc, in.partnerTaxId);

        // Called at three points of the sequence, and writes only at the one that matches the
        // kind's discountPlace. For an invoice the first call does nothing, the second, after the
        // payment means, writes the block, and the third does nothing. Without a document discount
        // none of them writes.
        auto globalDiscount = [&](DiscountPlace place) {
            if (figures.discount && kind.discountPlace == place)
                writeGlobalDiscount(w, currency.code, *figures.discount);
        };
        globalDiscount(DiscountPlace::BeforeDeliveryTerms);
        if (exportDoc) {
            w.open("cac:DeliveryTerms");
            w.leaf("cbc:LossRiskResponsibilityCode", trimmed("CCODTEFE"));
            w.leaf("cbc:LossRisk", rt::trim(vars().read("CDESTEFE").asText()));
            w.close();
        }
        writePaymentMeans(w, paymentDueDate(vars().read("CFECCRE"), documentDate), in.number);
        globalDiscount(DiscountPlace::AfterPaymentMeans);
        if (exportDoc) {
            w.open("cac:PaymentExchangeRate");
            w.leaf("cbc:SourceCurrencyCode", currency.code);
            w.leaf("cbc:SourceCurrencyBaseRate", percentText(1));
            w.leaf("cbc:TargetCurrencyCode", local);
            w.leaf("cbc:TargetCurrencyBaseRate", percentText(1));
            w.leaf("cbc:CalculationRate", rateText(vars().number("CMONEXT")));
            w.leaf("cbc:Date", issueDate);
            w.close();
        }
        globalDiscount(DiscountPlace::AfterExchangeRate);
        for (const TaxTotal& t : totals.taxes) writeTaxTotal(w, currency.code, t);
        // The base for withholdings is the lines less the document's discount: 1000.00 with a
        // discount of 50.00 gives 950.00. The VAT total is passed separately.
        if (kind.withholdings)
            writeWithholdings(w, currency, cents(totals.lineExtension - totals.allowance), totals.tax(kVat));
        writeMonetaryTotal(w, kind.monetaryTotal, currency.code, totals, exportDoc);
        int number = 0;
        // Incremented before use, so lines count from 1 in the order of figures.lines, whose size
        // the header gave as the line count.
        for (const SalesLineFigures& f : figures.lines) writeLine(w, kind, currency, ++number, f, in.partnerTaxId);
        w.close();
        // Hands the result of closing the file to writeWhole, so that a write error keeps the file
        // from getting its final name.
        return w.end();
    });

    SignerArguments signer = credentialArguments("CNOMCLI");
    // The same number that names the file, so an invoice goes without its series here and gives
    // FPREFIX separately, while a note keeps its whole number and an empty prefix.
    signer.documentNumber = fileNumber;
    signer.prefix = note ? "" : vars().text("FPREFIX");
    signer.partnerCheckDigit = trimmed("CRIFCLIDV");
    signer.partnerTaxId = in.partnerTaxId;
    signer.documentCode = code.code;
    signer.fixedText19 = note ? "" : "AE002";
    signer.fixedText20 = note ? "" : "FacturaVenta";
    signer.fixedText21 = note ? "0" : "1207";
    signer.documentKind = kind.signerKind;
    handOff(signer);
    return code.code;
}

}  // namespace documents::ubl
