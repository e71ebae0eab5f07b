/*
 * Builds the store of program-wide variables from built-in defaults and lets settings files change
 * them. The defaults double as the schema: a file line is applied to a variable that already
 * exists and is converted by the kind of value it holds, so createSettings() has to run before
 * INIMORVANTA(). One call of INIMORVANTA() picks one file through settingsFile(), splits it into
 * name and value pairs and hands each pair to applyLine(). Because the search depends on ZCODEMP,
 * itself a setting, the same file name can lead to another file once the company is known.
 */
#include "frame/settings.h"

#include "platform/os/os.h"
#include "runtime/date.h"
#include "runtime/expr.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <initializer_list>

namespace frame {
namespace {

using rt::Value;
using rt::W1252;

// The literals in this source are UTF-8 while the runtime works in Windows-1252, so text with
// accents such as "Aprobación" has to pass through here before it is stored.
Value text(std::string_view utf8) { return Value(W1252(utf8)); }
// n must not be negative: the cast would turn it into a huge length and the string constructor
// would throw.
Value blanks(int n) { return Value(std::string(static_cast<std::size_t>(n), ' ')); }

Value textList(std::initializer_list<const char*> items) {
    rt::List list;
    for (const char* item : items) list.push_back(text(item));
    return Value::list(std::move(list));
}

// Numbers 0 to 48 and then eight letter sizes make 49 + 8 = 57 entries, the value of kSizeColumns.
// The loop bound is written out here and not derived from that constant, so a change to one does
// not carry over to the other. With twoDigits, 7 becomes "07"; without it the entry stays "7".
Value sizeNames(bool twoDigits) {
    rt::List list;
    for (int i = 0; i <= 48; ++i) {
        std::string n = std::to_string(i);
        if (twoDigits && n.size() < 2) n = "0" + n;
        list.push_back(Value(n));
    }
    for (const char* letter : {"U", "XS", "S", "M", "L", "XL", "XXL", "XXXL"}) list.push_back(Value::text(letter));
    return Value::list(std::move(list));
}

// One text, not a list: "Talla00,Talla01" and so on up to "Talla56", with the comma put before
// each name except the first so that none trails at the end.
std::string sizeColumns() {
    std::string out;
    for (int i = 0; i < kSizeColumns; ++i) {
        if (i) out += ',';
        out += sizeColumn(i, "Talla");
    }
    return out;
}

}  // namespace

// Pads to at least two characters and never cuts: 7 gives "TALLA07", 12 gives "TALLA12" and 100
// would give "TALLA100". The range is not checked, so callers keep n from 0 to kSizeColumns - 1.
std::string sizeColumn(int n, std::string_view stem) {
    std::string number = std::to_string(n);
    if (number.size() < 2) number.insert(0, 1, '0');
    return std::string(stem) + number;
}

// The kind of each default matters as much as its value, since applyLine() converts file text by
// it: a setting created as a Number takes a number from a file, one created as Text keeps the
// characters. A setting that is to be changeable from a file needs an entry here, even if its
// default is empty.
void createSettings() {
    rt::VarStore& settings = rt::vars();
    const Value no(false), yes(true);
    const rt::Date jan2008 = rt::Date::fromYmd(2008, 1, 1);

    // Database, files and start-up.
    settings.assign("ZORIGENBD", text("MySQL ODBC 5.1 Driver"));
    settings.assign("ZPORTBD", Value(3306));
    settings.assign("ZUSUARIOBD", text("root"));
    settings.assign("ZCLAVEIP", text(""));
    settings.assign("ZCODEMP", text(""));
    settings.assign("ZBASEDEDATOS", text(""));
    settings.assign("ZRUTINI", text(""));
    settings.assign("ZRUTFORMATOS", text(""));
    settings.assign("ZPRINTTMP", text(""));
    settings.assign("ZPRINTTICK", no);  // a print preview stays open after printing from it
    settings.assign("ZPDFFE", no);
    settings.assign("ZTARSOUPDF", text(""));

    // Mail and lookup addresses.
    settings.assign("ZMEFE", text(""));
    settings.assign("ZPMEFE", text(""));
    settings.assign(
        "ZBODYFE",
        text("Aprobación por la DIAN, Factura firmada en formato xml y formato pdf con código CUFE y Código QR"));
    settings.assign("ZMAILSERVER", text(""));
    settings.assign("ZMAILPORT", Value(465));
    settings.assign("ZURLCONSULTAFE", text(""));
    settings.assign("ZURLCONSULTAHAB", text(""));

    // Document defaults and loading rules.
    settings.assign("ZCVAR", text("c"));
    settings.assign("ZTIPFAVE", Value(1));
    settings.assign("ZTIPFACO", Value(1));
    settings.assign("ZSERIEDE", text("DE"));
    settings.assign("ZTIPPRECIO", Value(0));
    settings.assign("ZNPAIS", text(""));
    settings.assign("ZULTVEN", no);
    settings.assign("ZTIPNOTAC", Value(1));
    settings.assign("ZTIPGUIAD", Value(1));
    settings.assign("ZTRASGUIAD", Value(1));
    // A file value replaces such blanks without being padded again: the line ZCODDEP=12 leaves a
    // text of two characters, not forty.
    settings.assign("ZCODDEP", blanks(40));
    settings.assign("ZCODCTAB", blanks(5));
    settings.assign("ZCODCTAB1", blanks(5));
    settings.assign("ZCODCTAB2", blanks(5));
    settings.assign("ZUSUARIO", text(""));
    settings.assign("ZPORICA", Value(0));
    settings.assign("ZCODACTE", text(""));
    settings.assign("ZPORACTE", Value(0));
    settings.assign("ZNOIMP", Value(0));
    settings.assign("ZCODCC", blanks(5));
    settings.assign("ZOBSVEN", text(""));
    // Cut to 20 bytes; a shorter host name is kept whole.
    settings.assign("ZEQUIPO", Value(os::hostName().substr(0, 20)));
    settings.assign("ZMAC", text(""));
    settings.assign("ZPVPREAL", no);
    settings.assign("ZSINTALLAS", no);
    settings.assign("ZSINMATPRO", no);
    settings.assign("ZRIV", no);
    settings.assign("ZPAIS", Value(1));
    settings.assign("ZDECPREVEN", Value(2));
    settings.assign("ZREDPV", no);
    settings.assign("ATIPVEN", textList({"Seleccione", "Post Pago", "PrePago", "Full Precio", "Libre", "Otros Ingresos",
                                         "Recarga Celulares"}));
    settings.assign("ATIPCOM", textList({"Seleccione", "Post Pago", "PrePago", "Full Precio", "Libre", "Otros Ingresos",
                                         "Recarga Celulares"}));

    // Taxes, currencies and stock.
    settings.assign("ZPORICUI", Value(10));
    settings.assign("ZTRUNCARIVA", no);
    for (const char* n : {"ZIVAG", "ZIVAR", "ZIVAA", "ZCIVAG", "ZCIVAR", "ZCIVAA", "ZIVAE"})
        settings.assign(n, Value(0));
    settings.assign("ZDIVISADP", text("USD"));
    settings.assign("ZDIVISADOP", text("/"));
    settings.assign("ZDIVISAD1", text("EUR"));
    settings.assign("ZDIVISADO1", text("/"));
    settings.assign("ZDIVISAD2", text("GBP"));
    settings.assign("ZDIVISADO2", text("/"));
    settings.assign("ZDIVISAD3", text("JPY"));
    settings.assign("ZDIVISADO3", text("/"));
    settings.assign("ZDIVISAD4", text("COP"));
    settings.assign("ZDIVISADO4", text("*"));
    settings.assign("ZMONEDA", text("Bs."));
    settings.assign("ZDECCANEXI", Value(4));

    // Company (overwritten per company from Empresas).
    for (const char* n : {"ZNOMEMP", "ZTELEMP", "ZPAGWEB", "ZZONEMP", "ZCIUEMP", "ZESTEMP", "ZCORREO"})
        settings.assign(n, text(""));

    // Printed representation.
    settings.assign("ZTALLASVEN", Value(sizeColumns()));
    settings.assign("ZATALLAS", sizeNames(false));
    settings.assign("ZFACTAGRUHOTEL", no);
    settings.assign("ZAGRARTFAC", no);
    for (const char* n : {"ZDESSERIAL", "ZDESSERIAL1", "ZDESSERIAL2", "ZDESSERIAL3"}) settings.assign(n, text(""));
    for (const char* n : {"ZNRDIAN", "ZRDIANH", "ZRDIAND"}) settings.assign(n, blanks(10));
    settings.assign("ZFECRDIAN", Value(jan2008));
    settings.assign("ZFECEDIAN", Value(jan2008));

    // The fixed five-digit registration texts that the UBL documents write in
    // cac:CorporateRegistrationScheme/cbc:Name: ZREGEMISOR for the issuer (supplier party),
    // ZREGADQUIRENTE for the customer party. Both "00000" unless a settings file gives another.
    settings.assign("ZREGEMISOR", text("00000"));
    settings.assign("ZREGADQUIRENTE", text("00000"));

    // Read by no routine; layout and template expressions may read them.
    settings.assign("ZCOBJ", text("o"));
    settings.assign("ZRIFNIT", text("R.I.F."));
    settings.assign("ZESTADO", text("Estado"));
    for (const char* n : {"ZRIFEMP", "ZTARSOUP32", "CMAC"}) settings.assign(n, text(""));
    settings.assign("ZDECPRECOM", Value(4));
    settings.assign("ZDECCOSNOM", Value(2));
    for (const char* n : {"ZDIVISAP", "ZDIVISA1", "ZDIVISA2", "ZDIVISA3", "ZDIVISA4"}) settings.assign(n, Value(0));
    settings.assign("ZREDTV", no);
    settings.assign("ZIVAREDV", yes);
    settings.assign("ZATALLASE", sizeNames(true));
    settings.assign("ACONCES", textList({"Contribuyentes", "No Contribuyentes", "Contribuyente Especial", "", ""}));
    settings.assign("APNAJUEX", textList({"Persona natural", "Persona juridica", "", "", ""}));
    settings.assign("ATIPDOC", textList({"Cédula Identidad", "R.I.F.", "Pasaporte", "Cédula Extranjeria", "Comprobante",
                                         "Registro Civil"}));
    const char* cxTail[] = {
        "Pagos o Abonos",  "Nota de Debito", "Retenciones IVA",     "Retenciones ISLR",         "Nota de Crédito",
        "Timbre Fiscal",   "Flete",          "Descuento Comercial", "Devolución Saldo a Favor", "Anticipos",
        "Castigo Cartera", "Otra Retención", "Modificados"};
    // ATIPCXC and ATIPCXP differ in their fifth entry alone. Five entries here and thirteen from
    // cxTail make 18, which run parallel to the 18 codes below: the fifth pairs with "OC", the
    // sixth, "Pagos o Abonos", with "PA". An entry added or moved in one list needs the same
    // change in the other.
    for (const char* other : {"Otras CxC", "Otras CxP"}) {
        rt::List list{text("Factura"), text("Apartado"), text("Orden de Servicio"), text(""), text(other)};
        for (const char* t : cxTail) list.push_back(text(t));
        // The comparison goes through std::string because comparing two char pointers would
        // compare addresses, not letters.
        settings.assign(std::string(other) == "Otras CxC" ? "ATIPCXC" : "ATIPCXP", Value::list(std::move(list)));
    }
    // The braces make this an initializer_list of C strings, which is what textList() takes, so
    // the same codes can fill both variables. The empty fourth code matches the empty fourth name
    // above and holds its position.
    const auto codes = {"FA", "AP", "OS", "",   "OC", "PA", "ND", "RI", "RR",
                        "NC", "TF", "FL", "DC", "DS", "AN", "CC", "OR", "MO"};
    settings.assign("ATIPCCXC", textList(codes));
    settings.assign("ATIPCCXP", textList(codes));
    settings.assign("AFORPAGO", textList({"Importar", "Nota de Credito", "Apartado", "Ordenes de Servicio",
                                          "Tarjetas Cliente", "Bonos de Regalo", "Ingresos", "Cotizaciones",
                                          "Ordenes de Pedido", "Notas de Entrega", "RMA y Garantias"}));
    const auto forPag = {"Cheque",      "Tarjeta de Debito", "VISA",          "Master Card", "American Express",
                         "Diners Club", "Bonos Sodexo",      "Transferencia", "Deposito",    "Anticipos"};
    settings.assign("AFORPAG", textList(forPag));
    // Three lists grow from one: AFORPAG has the 10 names, AFORPAGC puts "Efectivo" in front (11),
    // and AFORPAGH puts "Seleccione" before that (12). The same name therefore sits at different
    // positions: "Cheque" is first, second and third respectively.
    rt::List forPagC{text("Efectivo")};
    for (const char* t : forPag) forPagC.push_back(text(t));
    rt::List forPagH{text("Seleccione")};
    // forPagH has to copy the entries before forPagC is moved into its variable, after which that
    // list can no longer be relied on.
    for (const Value& v : forPagC) forPagH.push_back(v);
    settings.assign("AFORPAGC", Value::list(std::move(forPagC)));
    settings.assign("AFORPAGH", Value::list(std::move(forPagH)));
    settings.assign("AIMPORCO", textList({"Importar", "Ordenes de Compra", "Ordenes de Servicio", "Ordenes de Pedido",
                                          "Notas de Entrega"}));
}

namespace {

// Converts a file value to the type of the variable's current value and assigns it.
void applyLine(const std::string& name, const std::string& value) {
    rt::Value* current = rt::vars().findMutable(name);
    // A name that no variable has is passed over, so a settings file cannot create variables and a
    // misspelt name has no effect.
    if (!current) return;
    switch (current->kind()) {
    case rt::Kind::Text: *current = Value(value); break;
    case rt::Kind::Number: *current = Value(rt::numberAtStart(value)); break;
    case rt::Kind::Date: *current = Value(rt::parseDate(value)); break;
    // ".T." in either letter case means true and any other text means false, so "1" or "true"
    // switches a setting off.
    case rt::Kind::Logical: *current = Value(rt::upper(value) == ".T."); break;
    case rt::Kind::List: {
        // The value of a list setting is an expression. It is evaluated before anything is
        // assigned, so the old list survives a failure, and the variable is looked up again
        // afterwards because the expression may have touched the store and left the earlier
        // pointer stale.
        Value result = rt::evaluate(value);  // a failing expression skips the line
        *rt::vars().findMutable(name) = std::move(result);
        break;
    }
    default: break;
    }
}

// The settings file's path; its names are found whatever their letter case.
std::string settingsFile(std::string_view fileName, std::string_view folder) {
    // With a folder there is no fallback: if the file is not in it, the result is empty even when
    // the program's own folders hold one of that name.
    if (!folder.empty()) {
        const std::string local = os::localPath(folder);
        const auto found = os::findNoCase(local, fileName);
        std::string path = os::joinPath(local, found ? *found : std::string(fileName));
        return os::fileExists(path) ? path : std::string();
    }
    // Before the connection file is read ZCODEMP is blank, and the first two candidates are then
    // the same path. With the code "abc" the search starts in MorvantaIni\abc instead.
    const std::string code = rt::trim(rt::textOrEmpty(rt::vars().readOr("ZCODEMP", Value())));
    const std::string name(fileName);
    std::string candidates[] = {
        os::programPath(code.empty() ? "MorvantaIni\\" + name : "MorvantaIni\\" + code + "\\" + name),
        os::programPath("MorvantaIni\\" + name),
        os::programPath(name),
    };
    // The first hit ends the search, so a company's file stands in for the common one and is not
    // combined with it in the same call. Values set by earlier calls remain unless this file names
    // them.
    for (const std::string& c : candidates)
        if (os::fileExists(c)) return c;
    return {};
}

}  // namespace

bool INIMORVANTA(std::string_view fileName, std::string_view folder) {
    std::string path = settingsFile(fileName, folder);
    if (path.empty()) return false;
    // A file that exists but cannot be read counts as empty: no setting changes and the result is
    // still true.
    std::string content = os::readWholeFile(path).valueOr({});
    if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);  // a byte-order mark some editors write
    for (const std::string& line : rt::splitLines(content, 1000)) {
        // The first equals sign separates name and value, so the value may contain more of them:
        // A=B=C gives the name A and the value B=C. Lines without one, such as headings, are
        // skipped.
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = rt::trim(line.substr(0, eq));
        std::string value = rt::trim(line.substr(eq + 1));
        // An empty value leaves the setting alone: the line ZUSUARIOBD= keeps the earlier value,
        // so a file cannot blank a text this way.
        if (name.empty() || value.empty()) continue;
        try {
            applyLine(name, value);
        } catch (const std::exception&) {
            // a bad line is skipped; the lines after it still apply
        }
    }
    return true;
}

// An argument that is not text is replaced by the same default that the C++ declaration gives.
void registerSettingsRoutines() {
    rt::registry().add("INIMORVANTA", [](rt::Args& a) -> Value {
        std::string file = a[0].isText() ? a[0].asText() : std::string("Morvanta.Ini");
        std::string folder = a[1].isText() ? a[1].asText() : std::string();
        return Value(INIMORVANTA(file, folder));
    });
}

}  // namespace frame
