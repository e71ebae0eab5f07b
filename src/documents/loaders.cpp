#include "documents/loaders.h"

#include "documents/lookups.h"
#include "documents/worktables.h"
#include "frame/log.h"
#include "frame/numbers.h"
#include "frame/settings.h"
#include "platform/ado/recordset.h"
#include "runtime/error.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "runtime/worktable/areas.h"

#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace documents {
namespace {

using rt::Value;

// Variables are read without the field lookup of the current work table (vars().variable()):
// the loader reads them while it stands on work-table records.

// The document variable of a column: ZCVAR followed by the column name.
std::string docVar(std::string_view column) { return rt::vars().variable("ZCVAR").asText() + std::string(column); }
const Value& doc(std::string_view column) { return rt::vars().variable(docVar(column)); }
double docNumber(std::string_view column) { return doc(column).asNumber(); }
void setDoc(std::string_view column, Value v) { rt::vars().assign(docVar(column), std::move(v)); }

// The numbered names of the line fields and columns, made once (field and column names compare
// without regard to case, so one spelling serves both).
class Numbered {
public:
    template <class Name>
    Numbered(int from, int to, Name name) : from_(from) {
        for (int n = from; n <= to; ++n) names_.push_back(name(n));
    }
    Numbered(const char* stem, int from, int to)
        : Numbered(from, to, [stem](int n) { return numberedName(stem, n); }) {}
    const std::string& operator[](int n) const { return names_[static_cast<std::size_t>(n - from_)]; }

private:
    int from_;
    std::vector<std::string> names_;
};
struct LineNames {
    Numbered sizes{0, frame::kSizeColumns - 1, [](int n) { return frame::sizeColumn(n); }};
    Numbered comVen{"COMVEN", 1, 6}, codPer{"CODPER", 1, 6}, codArt{"CODART", 1, 20}, canArt{"CANART", 1, 20},
        sizeFlags{"TALLAISB", 1, 20}, partes{"PARTES", 1, 20}, partesP{"PARTESP", 1, 20}, desNMat{"DESNMAT", 1, 4};
};
const LineNames& lineNames() {
    static const LineNames names;
    return names;
}

// The column-assignment rule, for the current row of rs and every pair of the list whose
// column the row has.
void assignColumns(const ado::Recordset& rs, const Value& fieldList) {
    const std::string prefix = rt::vars().variable("ZCVAR").asText();
    for (const Value& pair : *fieldList.asList()) {
        const rt::List& items = *pair.asList();
        if (items.empty()) throw rt::RuntimeError("a pair of the field list has no column name");
        const std::string& column = items[0].asText();
        const int index = rs.fieldIndex(column);
        if (index < 0) continue;
        int type = 0;
        try {
            type = rs.fieldInfo(index).type;
        } catch (const std::exception&) {
            continue;
        }
        const std::string name = prefix + column;
        // A NULL text is the empty text, so that whoever reads the variable as text reads "".
        const Value value = rs.value(index).isEmpty() && COLTYPE(type) == "C" ? Value::text("") : rs.value(index);
        rt::vars().assign(name, value);
        // Logical flags stored as text; the text is compared, never evaluated.
        if (COLTYPE(type) == "C" && value.isText()) {
            const std::string flag = rt::upper(rt::trim(value.asText()));
            if (flag == ".T.") rt::vars().assign(name, Value(true));
            if (flag == ".F.") rt::vars().assign(name, Value(false));
        }
        if (type == ado::adLongVarChar || type == ado::adLongVarWChar) {
            const Value& now = rt::vars().variable(name);
            if (now.isText()) rt::vars().assign(name, Value(now.asText() + std::string(1000, ' ')));
        }
    }
}

// The values of the columns a loader keeps against the partner row, to give back afterwards.
class KeptValues {
public:
    explicit KeptValues(const std::vector<const char*>& columns) {
        for (const char* c : columns) kept_.emplace_back(c, doc(c));
    }
    void restore() const {
        for (const auto& [column, value] : kept_) setDoc(column, value);
    }

private:
    std::vector<std::pair<std::string, Value>> kept_;
};

// The text at a position (from 1) of a list setting; the first for 0 or NULL.
Value positionText(std::string_view setting, std::string_view column, const Value& position) {
    const rt::List& texts = *rt::vars().variable(setting).asList();
    double p = position.isEmpty() ? 0 : position.asNumber();
    if (p == 0) p = 1;
    if (p != std::floor(p) || p < 1 || p > static_cast<double>(texts.size()))
        throw rt::RuntimeError(std::string(column) + " " + rt::describe(position) + " is not a position of " +
                               std::string(setting));
    return texts[static_cast<std::size_t>(p) - 1];
}

struct ArticleColumn {
    const char* name;
    bool text;  // its empty value: "" for a text, else 0
};

// The article's columns through FUNSELARTM. An article the table lacks (or an empty code) gives
// the empty values and is reported in the cycle log, which never waits for anyone; a lookup
// that brings back no list at all stops the loader.
std::vector<Value> readArticle(const Value& code, const std::vector<ArticleColumn>& columns,
                               std::string_view missingNotice) {
    rt::List names;
    for (const ArticleColumn& c : columns) names.push_back(Value::text(c.name));
    const Value found = FUNSELARTM(code, Value::list(std::move(names)));
    if (!found.isList()) throw rt::RuntimeError("the article lookup failed: " + rt::describe(found));
    const rt::List& values = *found.asList();
    if (values.empty()) {
        frame::cycleLog(std::string(missingNotice) + (code.isText() ? code.asText() : ""));
        std::vector<Value> empty;
        for (const ArticleColumn& c : columns) empty.push_back(c.text ? Value(std::string()) : Value(0));
        return empty;
    }
    if (values.size() != columns.size()) throw rt::RuntimeError("the article lookup gave the wrong number of columns");
    return values;
}

// Copies line columns into fields of the current record. Outside a guarded step a missing
// column or a NULL raises.
void copy(wt::Table& t, const ado::Recordset& line, std::string_view field, std::string_view column) {
    t.write(field, line.value(column));
}

// Runs the writes of one guarded step: the first failure leaves that field and the later ones
// of the step as they were.
template <class Steps>
void guarded(Steps&& steps) {
    try {
        steps();
    } catch (const std::exception&) {}
}

void copySizes(wt::Table& t, const ado::Recordset& line) {
    guarded([&] {
        for (int i = 0; i < frame::kSizeColumns; ++i) copy(t, line, lineNames().sizes[i], lineNames().sizes[i]);
    });
}

void copyServiceText(wt::Table& t, const ado::Recordset& line) {
    guarded([&] { copy(t, line, "DESSER", "DesSer"); });
}

// CANPUND from the line. A count that its one-digit field cannot hold stays 0, so that the unit
// rule keeps the article's unit instead of the whole document failing; a NULL still raises.
void storeUnitCount(wt::Table& t, const ado::Recordset& line) {
    const Value count = line.value("CanPUnd");
    try {
        t.write("CANPUND", count);
    } catch (const rt::RuntimeError&) {
        if (!count.isNumber()) throw;
    }
}

// Unit rule, once CANPUND is stored: 1 is "Unidad"; 2 to 9 the alternate unit A to H of the
// article's base unit; any other value keeps the article's unit. A lookup result that cannot be
// stored keeps it too.
void applyUnitRule(wt::Table& t) {
    const double n = t.read("CANPUND").asNumber();
    if (n == 1) {
        t.write("UNIDAD", Value::text("Unidad"));
        return;
    }
    if (n < 2 || n > 9) return;
    guarded([&] {
        const Value code = t.read("CODART");
        const Value base = FUNSELART(code, "UNIDAD");
        if (!base.isText()) return;
        const std::string column = std::string("Unidad") + static_cast<char>('A' + static_cast<int>(n) - 2);
        t.write("UNIDAD", FUNSELUND(code, base, column));
    });
}

void deleteAll(wt::Table& t) {
    for (t.goTop(); !t.eof(); t.skip()) BORRAREGDBF();
}

Value trimmed(const Value& v) { return v.isText() ? Value(rt::trim(v.asText())) : v; }

// DetaSer, emptied and filled with the document's serial numbers whose Serial1 is not empty;
// an empty depot takes every depot. False when the query cannot be opened, with DetaSer
// selected and empty.
bool loadSerials(TemplateClone& cursor, const Value& partner, const Value& number, const Value& type,
                 const Value& depot) {
    wt::Table& s = wt::areas().select("DetaSer");
    deleteAll(s);
    std::string sql =
        "Select s.NroFact, s.CodArt, a.DesArt, s.Serial1, s.Serial2, s.Serial3, a.Serial, s.TipCoVe, s.PreCoVe "
        "From Seriales s Left Join Articulos a On a.CodArt = s.CodArt "
        "Where s.CodPrCl = ? And s.NroFaCV = ? And s.TipFaCV = ?";
    std::vector<Value> params = {partner, number, type};
    if (!depot.isBlank()) {
        sql += " And s.CodDep = ?";
        params.push_back(depot);
    }
    sql += " Order By s.CodArt, s.IdSerial";
    if (!cursor.open(std::move(sql), std::move(params))) return false;
    ado::Recordset& rows = cursor.rows();
    for (; !rows.eof(); rows.moveNext()) {
        if (rows.value("Serial1").isBlank()) continue;
        s.appendBlank();
        guarded([&] {
            copy(s, rows, "NROFACT", "NroFact");
            copy(s, rows, "CODART", "CodArt");
            copy(s, rows, "DESART", "DesArt");
            s.write("SERIAL1", trimmed(rows.value("Serial1")));
            s.write("SERIAL2", trimmed(rows.value("Serial2")));
            s.write("SERIAL3", trimmed(rows.value("Serial3")));
            copy(s, rows, "SERIAL", "Serial");
            copy(s, rows, "TIPCOVE", "TipCoVe");
            copy(s, rows, "PRECOVE", "PreCoVe");
        });
    }
    return true;
}

// ---- Sales ----

const std::vector<ArticleColumn> kSalesArticle = {
    {"DesArt", true},   {"Unidad", true},   {"TipPro", false},  {"ArtSer", false},
    {"Serial", false},  {"Iva", false},     {"ISC", false},     {"RIvaISCC", false},
    {"BIvaISCC", true}, {"CodGru", true},   {"ComVen1", false}, {"ComVen2", false},
    {"ComVen3", false}, {"ComVen4", false}, {"ComVen5", false}, {"ComVen6", false},
};
enum SalesArticle { kDesArt, kUnidad, kTipPro, kArtSer, kSerial, kIva, kIsc, kRIvaIscc, kBIvaIscc, kCodGru, kComVen1 };

// A price with tax, worked out from its base with ZDECPREVEN decimals. With ZREDPV a price
// within 0.02 of a whole unit snaps to it; otherwise PREVENI is rounded and the other two cut.
double priceWithTax(double base, bool roundedOtherwise) {
    const int d = static_cast<int>(rt::vars().variable("ZDECPREVEN").asNumber());
    if (d == 0) return rt::roundHalfAway(base, 0);
    if (!rt::vars().variable("ZREDPV").asLogical()) return rt::roundHalfAway(base, d);
    const double cut = frame::DOSDEC(base);
    const double m = frame::DOSDEC(rt::roundHalfAway(base, 0) - cut);
    const double cents = std::round(m * 100);
    if (std::fabs(m * 100 - cents) < 1e-6 && cents != 0 && std::fabs(cents) <= 2) return cut + m;
    return roundedOtherwise ? rt::roundHalfAway(base, d) : frame::DOSDEC(base, d);
}

// The prices with tax, the totals and the VAT-zero rule of a new DetaVent record, from its
// fields as stored.
void workOutSalesLine(wt::Table& t) {
    auto f = [&](std::string_view field) { return t.read(field).asNumber(); };
    const double p = f("PREVEN"), r = f("REBVEN"), d = f("DTOVEN"), v = f("IVAVEN"), s = f("ISC"), i = f("RIvaISC"),
                 g = f("DTOTOTG"), q = f("CANVEN");
    const double k = 1 + (v + s) / 100;
    const double discount = 1 - d / 100;
    t.write("PREVENI", priceWithTax((p - r) * discount * k, true) + i);
    t.write("PREVENIVR", priceWithTax((p - frame::DOSDEC(r / k, 2)) * discount * k, false) + i);
    t.write("PREVENIVA", priceWithTax(p * k, false));

    const double tipFaVe = docNumber("TipFaVe");
    const double country = rt::vars().variable("ZPAIS").asNumber();
    const bool riv = rt::vars().variable("ZRIV").asLogical();
    const bool keepsVat = !(country == 2 && tipFaVe == 4 && !riv);
    if (rt::vars().variable("ZPVPREAL").asLogical() && keepsVat) {
        t.write("TOTAL", rt::roundHalfAway(q * f("PREVENIVA") / (1 + v / 100) * discount * (1 - g / 100), 2));
        t.write("TOTALVR", q * (f("PREVENIVR") - i) / k);
    } else {
        t.write("TOTAL",
                rt::roundHalfAway(q * (p - frame::DOSDEC(r / (1 + v / 100), 2)) * discount * (1 - g / 100), 2));
        t.write("TOTALVR", q * f("PREVENIVA"));
    }
    if (country == 2 && ((tipFaVe == 4 && !riv) || doc("ExpVen").asLogical())) t.write("IVAVEN", Value(0));
}

// One DetaFaVe line into a new DetaVent record; false when the article has no description
// (no record). The record's TOTAL and TOTALVR go into the sums.
bool loadSalesLine(wt::Table& t, const ado::Recordset& line, double& sumTotal, double& sumTotalVr) {
    const LineNames& names = lineNames();
    const Value code = line.value("CodArt");
    const std::vector<Value> a = readArticle(code, kSalesArticle, rt::W1252("No existe el Artículo "));
    if (!a[kDesArt].isText()) return false;

    t.appendBlank();
    t.write("CODART", code);
    t.write("DESART", a[kDesArt]);
    t.write("UNIDAD", a[kUnidad]);
    t.write("TIPVEND", positionText("ATIPVEN", "TipVenD", line.value("TipVenD")));
    for (const char* c :
         {"CanPed", "CanVen", "IvaVen", "SoloIva", "CanUndVP", "PreVen", "DtoVen", "RebVen", "DtoTotG", "Lote"})
        copy(t, line, rt::upper(c), c);
    t.write("ITEM", Value(1));
    t.write("TIPPRO", a[kTipPro]);
    t.write("ARTSER", a[kArtSer]);
    t.write("SERIAL", a[kSerial]);
    t.write("IVA", a[kIva]);
    t.write("ISC", a[kIsc]);
    t.write("RIvaISC", a[kRIvaIscc]);
    t.write("BIvaISC", a[kBIvaIscc]);
    copy(t, line, "PIvaISC", "PIvaISC");
    t.write("CODGRU", a[kCodGru]);
    for (int n = 1; n <= 6; ++n) t.write(names.comVen[n], a[kComVen1 + n - 1]);
    for (int n = 1; n <= 6; ++n) copy(t, line, names.codPer[n], names.codPer[n]);
    workOutSalesLine(t);

    sumTotal += t.read("TOTAL").asNumber();
    sumTotalVr += t.read("TOTALVR").asNumber();

    const bool withSizes = !rt::vars().variable("ZSINTALLAS").asLogical();
    if (withSizes) copySizes(t, line);
    if (!rt::vars().variable("ZSINMATPRO").asLogical()) {
        guarded([&] {
            for (int n = 1; n <= 20; ++n) {
                copy(t, line, names.codArt[n], names.codArt[n]);
                copy(t, line, names.canArt[n], names.canArt[n]);
            }
            if (withSizes)
                for (int n = 1; n <= 20; ++n) copy(t, line, names.sizeFlags[n], names.sizeFlags[n]);
            for (int n = 1; n <= 20; ++n) copy(t, line, names.partes[n], names.partes[n]);
            for (int n = 1; n <= 20; ++n) copy(t, line, names.partesP[n], names.partesP[n]);
            for (int n = 1; n <= 4; ++n) copy(t, line, names.desNMat[n], names.desNMat[n]);
            copy(t, line, "MATERIALES", "Materiales");
            copy(t, line, "CODPPAUX", "CodPPAux");
        });
    }
    copyServiceText(t, line);
    for (const char* c : {"DesDA", "StatusCM", "NroTick", "CodCliT", "NroFact", "CanFact", "NroComR", "CanComR",
                          "NroRes", "NroHab", "FecFacHab", "HorFacHab", "OrigenCom", "CodPerV"})
        copy(t, line, rt::upper(c), c);
    storeUnitCount(t, line);
    applyUnitRule(t);
    copy(t, line, "IDFAVE", "IdFaVe");
    return true;
}

// ---- Purchases ----

const std::vector<ArticleColumn> kPurchaseArticle = {
    {"DesArt", true}, {"Unidad", true}, {"TipPro", false},   {"ArtSer", false},  {"Serial", false},
    {"Iva", false},   {"ISCC", false},  {"RIvaISCC", false}, {"BIvaISCC", true}, {"CodGru", true},
};
enum PurchaseArticle {
    kPDesArt,
    kPUnidad,
    kPTipPro,
    kPArtSer,
    kPSerial,
    kPIva,
    kPIscc,
    kPRIvaIscc,
    kPBIvaIscc,
    kPCodGru
};

// The document types whose lines carry their quantity in CanPro.
bool quantityInCanPro(double tipFaCo) {
    for (int t : {4, 9, 12, 13, 14, 16, 18, 19, 20, 21, 22, 23})
        if (tipFaCo == t) return true;
    return false;
}

void loadPurchaseLine(wt::Table& t, const ado::Recordset& line) {
    const Value code = line.value("CodArt");
    const std::vector<Value> a = readArticle(code, kPurchaseArticle, rt::W1252("No existe el Artículo7 "));
    if (!a[kPDesArt].isText()) return;

    t.appendBlank();
    t.write("CODART", code);
    t.write("DESART", a[kPDesArt]);
    t.write("UNIDAD", a[kPUnidad]);
    t.write("TIPCOMD", positionText("ATIPCOM", "TipComD", line.value("TipComD")));
    if (quantityInCanPro(docNumber("TipFaCo")) && line.value("CanPro").asNumber() != 0)
        copy(t, line, "CANPRO", "CanPro");
    else
        copy(t, line, "CANCOM", "CanCom");
    for (const char* c : {"IvaCom", "PreCom", "CanUndVP", "CanPeso", "DtoCom", "RebCom"})
        copy(t, line, rt::upper(c), c);
    auto f = [&](std::string_view field) { return t.read(field).asNumber(); };
    t.write("TOTAL", (f("CANPRO") + f("CANCOM")) * (f("PRECOM") - f("REBCOM")) * (1 - f("DTOCOM") / 100));
    t.write("ITEM", Value(1));
    t.write("TIPPRO", a[kPTipPro]);
    t.write("ARTSER", a[kPArtSer]);
    t.write("SERIAL", a[kPSerial]);
    t.write("IVA", a[kPIva]);
    t.write("ISC", a[kPIscc]);
    t.write("PIvaISC", f("PRECOM") * f("ISC") / 100);
    t.write("RIvaISC", a[kPRIvaIscc]);
    t.write("BIvaISC", a[kPBIvaIscc]);
    t.write("CODGRU", a[kPCodGru]);
    t.write("PRECOMI", (f("PRECOM") - f("REBCOM")) * (1 - f("DTOCOM") / 100) * (1 + (f("IVACOM") + f("ISC")) / 100));
    for (const char* c : {"SoloIva", "Lote", "FecEla", "FecVto"}) copy(t, line, rt::upper(c), c);
    copySizes(t, line);
    copyServiceText(t, line);
    for (const char* c : {"NroFact", "CanFact"}) copy(t, line, rt::upper(c), c);
    storeUnitCount(t, line);
    applyUnitRule(t);
}

}  // namespace

bool CARGARFV(const Value& fieldList) {
    TemplateClone cursor;
    if (!cursor) return false;
    ado::Recordset& rs = cursor.rows();

    if (!cursor.open("Select * From MaesFaVe Where NroFaVe = ?", {doc("NroFaVe")})) return false;
    const bool header = !rs.eof();
    if (header) assignColumns(rs, fieldList);

    const KeptValues kept(
        {"CodActE", "PorActE", "DtoTotPV", "PorRet", "CodISLR", "PorISLR", "CodISLR2", "PorISLR2", "PorICA"});
    const Value salesperson = doc("CodPer");
    setDoc("Total", Value(docNumber("SubTotV") - docNumber("DtoTotV") + docNumber("IvaTotVG") + docNumber("IvaTotVR") +
                          docNumber("IvaTotVA") + docNumber("TotISCV") + docNumber("TotIcui") -
                          (docNumber("TotRet") + docNumber("TotISLR") + docNumber("TotISLR2") + docNumber("TotICA"))));

    // Records the previous document left: blank ones go; for type 7 the others are reopened.
    wt::Table& lines = wt::areas().select("DetaVent");
    const bool reopen = docNumber("TipFaVe") == 7;
    for (lines.goTop(); !lines.eof(); lines.skip()) {
        if (lines.read("CODART").isBlank()) {
            BORRAREGDBF();
        } else if (reopen && NETRLOCK()) {
            lines.write("STATUSCM", Value(0));
            lines.unlockAll();
        }
    }
    lines.appendBlank();

    if (header) {
        if (!cursor.open("Select * From Clientes Where CodCli = ?", {doc("CodCli")})) return false;
        if (!rs.eof()) assignColumns(rs, fieldList);
        kept.restore();

        deleteAll(lines);
        if (!cursor.open("Select * From DetaFaVe Where NroFaVe = ? Order By IdFaVe", {doc("NroFaVe")})) return false;
        double sumTotal = 0, sumTotalVr = 0;
        for (; !rs.eof(); rs.moveNext()) loadSalesLine(lines, rs, sumTotal, sumTotalVr);
        lines.appendBlank();
        setDoc("SubTotV", Value(rt::roundHalfAway(sumTotal, 2)));
        setDoc("SubTotVVR", Value(rt::roundHalfAway(sumTotalVr, 2)));

        if (!loadSerials(cursor, doc("CodCli"), doc("NroFaVe"), Value(rt::roundHalfAway(docNumber("TipFaVe"), 0)),
                         doc("CodDep")))
            return false;
        wt::areas().select("DetaVent");
    }

    setDoc("CodPer", salesperson);
    setDoc("NomPer", Value(std::string(40, ' ')));
    setDoc("ApePer", Value(std::string(40, ' ')));
    if (!salesperson.isBlank()) {
        if (!cursor.open("Select NomPer, ApePer From personal Where codper = ?", {salesperson})) return false;
        if (!rs.eof()) {
            setDoc("NomPer", rs.value("NomPer"));
            setDoc("ApePer", rs.value("ApePer"));
        }
    }

    const Value account = doc("CodCtaBC");
    if (!account.isBlank()) {
        if (!cursor.open("Select CodBan, NomTitB, TipCtaB, NroCtaB From cuentasbanco Where CodCtaB = ?", {account}))
            return false;
        if (!rs.eof()) {
            setDoc("CodBanC", rs.value("CodBan"));
            setDoc("NomTitBC", rs.value("NomTitB"));
            setDoc("TipCtaBC", rs.value("TipCtaB"));
            setDoc("NroCtaBC", rs.value("NroCtaB"));
        }
    }
    return true;
}

bool CARGARFC(const Value& fieldList) {
    TemplateClone cursor;
    if (!cursor) return false;
    ado::Recordset& rs = cursor.rows();

    const std::vector<Value> key = {doc("CodPro"), doc("NroFaCo"), doc("TipFaCo")};
    if (!cursor.open("Select * From MaesFaCo Where CodPro = ? And NroFaCo = ? And TipFaCo = ?", key)) return false;
    const bool header = !rs.eof();
    if (header) assignColumns(rs, fieldList);

    const KeptValues kept(
        {"CodActE", "PorActE", "DtoTotPC", "PorRet", "CodISLR", "PorISLR", "CodISLR2", "PorISLR2", "PorICA"});
    setDoc("Total", Value(docNumber("SubTotC") - docNumber("DtoTotC") + docNumber("IvaTotCG") + docNumber("IvaTotCR") +
                          docNumber("IvaTotCA") + docNumber("TotISCC") -
                          (docNumber("TotRet") + docNumber("TotISLR") + docNumber("TotISLR2") + docNumber("TotICA"))));
    if (!header) return true;

    if (!cursor.open("Select * From Proveedores Where CodPro = ?", {doc("CodPro")})) return false;
    if (!rs.eof()) assignColumns(rs, fieldList);
    kept.restore();

    wt::Table& lines = wt::areas().select("DetaComp");
    deleteAll(lines);
    if (!cursor.open("Select * From DetaFaCo Where CodPro = ? And NroFaCo = ? And TipFaCo = ? Order By IdFaCo", key))
        return false;
    for (; !rs.eof(); rs.moveNext()) loadPurchaseLine(lines, rs);
    lines.appendBlank();

    if (!loadSerials(cursor, doc("CodPro"), doc("NroFaCo"), doc("TipFaCo"), doc("CodDep"))) return false;
    wt::areas().select("DetaComp");
    return true;
}

void registerLoaderRoutines() {
    rt::Registry& r = rt::registry();
    r.add("CARGARFV", [](rt::Args& a) { return Value(CARGARFV(a[0])); });
    r.add("CARGARFC", [](rt::Args& a) { return Value(CARGARFC(a[0])); });
}

}  // namespace documents
