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

Value text(std::string_view utf8) { return Value(W1252(utf8)); }
Value blanks(int n) { return Value(std::string(static_cast<std::size_t>(n), ' ')); }

Value textList(std::initializer_list<const char*> items) {
    rt::List list;
    for (const char* item : items) list.push_back(text(item));
    return Value::list(std::move(list));
}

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

std::string sizeColumns() {
    std::string out;
    for (int i = 0; i <= 56; ++i) {
        if (i) out += ',';
        out += "Talla";
        if (i < 10) out += '0';
        out += std::to_string(i);
    }
    return out;
}

void set(std::string_view name, Value v) { rt::vars().assign(name, std::move(v)); }

}  // namespace

void createSettings() {
    const Value no(false), yes(true);
    const rt::Date jan2008 = rt::Date::fromYmd(2008, 1, 1);

    // Database, files and start-up.
    set("ZORIGENBD", text("MySQL ODBC 5.1 Driver"));
    set("ZPORTBD", Value(3306));
    set("ZUSUARIOBD", text("root"));
    set("ZCLAVEIP", text(""));
    set("ZCODEMP", text(""));
    set("ZBASEDEDATOS", text(""));
    set("ZRUTINI", text(""));
    set("ZRUTFORMATOS", text(""));
    set("ZPRINTTMP", text(""));
    set("ZPDFFE", no);
    set("ZTARSOUPDF", text(""));

    // Mail and lookup addresses.
    set("ZMEFE", text(""));
    set("ZPMEFE", text(""));
    set("ZBODYFE",
        text("Aprobación por la DIAN, Factura firmada en formato xml y formato pdf con código CUFE y Código QR"));
    set("ZMAILSERVER", text(""));
    set("ZMAILPORT", Value(465));
    set("ZURLCONSULTAFE", text(""));
    set("ZURLCONSULTAHAB", text(""));

    // Document defaults and loading rules.
    set("ZCVAR", text("c"));
    set("ZTIPFAVE", Value(1));
    set("ZTIPFACO", Value(1));
    set("ZSERIEDE", text("DE"));
    set("ZTIPPRECIO", Value(0));
    set("ZNPAIS", text(""));
    set("ZULTVEN", no);
    set("ZTIPNOTAC", Value(1));
    set("ZTIPGUIAD", Value(1));
    set("ZTRASGUIAD", Value(1));
    set("ZCODDEP", blanks(40));
    set("ZCODCTAB", blanks(5));
    set("ZCODCTAB1", blanks(5));
    set("ZCODCTAB2", blanks(5));
    set("ZUSUARIO", text(""));
    set("ZPORICA", Value(0));
    set("ZCODACTE", text(""));
    set("ZPORACTE", Value(0));
    set("ZNOIMP", Value(0));
    set("ZCODCC", blanks(5));
    set("ZOBSVEN", text(""));
    set("ZEQUIPO", Value(os::hostName().substr(0, 20)));
    set("ZMAC", text(""));
    set("ZPVPREAL", no);
    set("ZSINTALLAS", no);
    set("ZSINMATPRO", no);
    set("ZRIV", no);
    set("ZPAIS", Value(1));
    set("ZDECPREVEN", Value(2));
    set("ZREDPV", no);
    set("ATIPVEN", textList({"Seleccione", "Post Pago", "PrePago", "Full Precio", "Libre", "Otros Ingresos",
                             "Recarga Celulares"}));
    set("ATIPCOM", textList({"Seleccione", "Post Pago", "PrePago", "Full Precio", "Libre", "Otros Ingresos",
                             "Recarga Celulares"}));

    // Taxes, currencies and stock.
    set("ZPORICUI", Value(10));
    set("ZTRUNCARIVA", no);
    for (const char* n : {"ZIVAG", "ZIVAR", "ZIVAA", "ZCIVAG", "ZCIVAR", "ZCIVAA", "ZIVAE"}) set(n, Value(0));
    set("ZDIVISADP", text("USD"));
    set("ZDIVISADOP", text("/"));
    set("ZDIVISAD1", text("EUR"));
    set("ZDIVISADO1", text("/"));
    set("ZDIVISAD2", text("GBP"));
    set("ZDIVISADO2", text("/"));
    set("ZDIVISAD3", text("JPY"));
    set("ZDIVISADO3", text("/"));
    set("ZDIVISAD4", text("COP"));
    set("ZDIVISADO4", text("*"));
    set("ZMONEDA", text("Bs."));
    set("ZDECCANEXI", Value(4));

    // Company (overwritten per company from Empresas).
    for (const char* n : {"ZNOMEMP", "ZTELEMP", "ZPAGWEB", "ZZONEMP", "ZCIUEMP", "ZESTEMP", "ZCORREO"})
        set(n, text(""));

    // Printed representation.
    set("ZTALLASVEN", Value(sizeColumns()));
    set("ZATALLAS", sizeNames(false));
    set("ZFACTAGRUHOTEL", no);
    set("ZAGRARTFAC", no);
    for (const char* n : {"ZDESSERIAL", "ZDESSERIAL1", "ZDESSERIAL2", "ZDESSERIAL3"}) set(n, text(""));
    for (const char* n : {"ZNRDIAN", "ZRDIANH", "ZRDIAND"}) set(n, blanks(10));
    set("ZFECRDIAN", Value(jan2008));
    set("ZFECEDIAN", Value(jan2008));

    // The fixed five-digit registration texts that the UBL documents write in
    // cac:CorporateRegistrationScheme/cbc:Name: ZREGEMISOR for the issuer (supplier party),
    // ZREGADQUIRENTE for the customer party. Both "00000" unless a settings file gives another.
    set("ZREGEMISOR", text("00000"));
    set("ZREGADQUIRENTE", text("00000"));

    // Read by no routine; layout and template expressions may read them.
    set("ZCOBJ", text("o"));
    set("ZRIFNIT", text("R.I.F."));
    set("ZESTADO", text("Estado"));
    for (const char* n : {"ZRIFEMP", "ZTARSOUP32", "CMAC"}) set(n, text(""));
    set("ZDECPRECOM", Value(4));
    set("ZDECCOSNOM", Value(2));
    for (const char* n : {"ZDIVISAP", "ZDIVISA1", "ZDIVISA2", "ZDIVISA3", "ZDIVISA4"}) set(n, Value(0));
    set("ZREDTV", no);
    set("ZIVAREDV", yes);
    set("ZATALLASE", sizeNames(true));
    set("ACONCES", textList({"Contribuyentes", "No Contribuyentes", "Contribuyente Especial", "", ""}));
    set("APNAJUEX", textList({"Persona natural", "Persona juridica", "", "", ""}));
    set("ATIPDOC",
        textList({"Cédula Identidad", "R.I.F.", "Pasaporte", "Cédula Extranjeria", "Comprobante", "Registro Civil"}));
    const char* cxTail[] = {
        "Pagos o Abonos",  "Nota de Debito", "Retenciones IVA",     "Retenciones ISLR",         "Nota de Crédito",
        "Timbre Fiscal",   "Flete",          "Descuento Comercial", "Devolución Saldo a Favor", "Anticipos",
        "Castigo Cartera", "Otra Retención", "Modificados"};
    for (const char* other : {"Otras CxC", "Otras CxP"}) {
        rt::List list{text("Factura"), text("Apartado"), text("Orden de Servicio"), text(""), text(other)};
        for (const char* t : cxTail) list.push_back(text(t));
        set(std::string(other) == "Otras CxC" ? "ATIPCXC" : "ATIPCXP", Value::list(std::move(list)));
    }
    const auto codes = {"FA", "AP", "OS", "",   "OC", "PA", "ND", "RI", "RR",
                        "NC", "TF", "FL", "DC", "DS", "AN", "CC", "OR", "MO"};
    set("ATIPCCXC", textList(codes));
    set("ATIPCCXP", textList(codes));
    set("AFORPAGO", textList({"Importar", "Nota de Credito", "Apartado", "Ordenes de Servicio", "Tarjetas Cliente",
                              "Bonos de Regalo", "Ingresos", "Cotizaciones", "Ordenes de Pedido", "Notas de Entrega",
                              "RMA y Garantias"}));
    const auto forPag = {"Cheque",      "Tarjeta de Debito", "VISA",          "Master Card", "American Express",
                         "Diners Club", "Bonos Sodexo",      "Transferencia", "Deposito",    "Anticipos"};
    set("AFORPAG", textList(forPag));
    rt::List forPagC{text("Efectivo")};
    for (const char* t : forPag) forPagC.push_back(text(t));
    rt::List forPagH{text("Seleccione")};
    for (const Value& v : forPagC) forPagH.push_back(v);
    set("AFORPAGC", Value::list(std::move(forPagC)));
    set("AFORPAGH", Value::list(std::move(forPagH)));
    set("AIMPORCO",
        textList({"Importar", "Ordenes de Compra", "Ordenes de Servicio", "Ordenes de Pedido", "Notas de Entrega"}));
}

namespace {

// Converts a file value to the type of the variable's current value and assigns it.
void applyLine(const std::string& name, const std::string& value) {
    rt::Value* current = rt::vars().findMutable(name);
    if (!current) return;
    switch (current->kind()) {
    case rt::Kind::Text: *current = Value(value); break;
    case rt::Kind::Number: *current = Value(rt::numberAtStart(value)); break;
    case rt::Kind::Date: *current = Value(rt::parseDate(value)); break;
    case rt::Kind::Logical: *current = Value(rt::upper(value) == ".T."); break;
    case rt::Kind::List: {
        Value result = rt::evaluate(value);  // a failing expression skips the line
        *rt::vars().findMutable(name) = std::move(result);
        break;
    }
    default: break;
    }
}

std::string settingsFile(std::string_view fileName, std::string_view folder) {
    if (!folder.empty()) {
        std::string path = os::joinPath(os::localPath(folder), fileName);
        return os::fileExists(path) ? path : std::string();
    }
    const std::string program = os::programFolder();
    const std::string iniFolder = os::joinPath(program, "MorvantaIni");
    const std::string code = rt::trim(rt::textOrEmpty(rt::vars().readOr("ZCODEMP", Value())));
    std::string candidates[] = {
        os::joinPath(code.empty() ? iniFolder : os::joinPath(iniFolder, code), fileName),
        os::joinPath(iniFolder, fileName),
        os::joinPath(program, fileName),
    };
    for (const std::string& c : candidates)
        if (os::fileExists(c)) return c;
    return {};
}

}  // namespace

bool INIMORVANTA(std::string_view fileName, std::string_view folder) {
    std::string path = settingsFile(fileName, folder);
    if (path.empty()) return false;
    std::string content = os::readWholeFile(path).value_or(std::string());
    for (const std::string& line : rt::splitLines(content, 1000)) {
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = rt::trim(line.substr(0, eq));
        std::string value = rt::trim(line.substr(eq + 1));
        if (name.empty() || value.empty()) continue;
        try {
            applyLine(name, value);
        } catch (const std::exception&) {
            // a bad line is skipped; the lines after it still apply
        }
    }
    return true;
}

void registerSettingsRoutines() {
    rt::registry().add("INIMORVANTA", [](rt::Args& a) -> Value {
        std::string file = a[0].isText() ? a[0].asText() : std::string("Morvanta.Ini");
        std::string folder = a[1].isText() ? a[1].asText() : std::string();
        return Value(INIMORVANTA(file, folder));
    });
}

}  // namespace frame
