#pragma once

// The program-wide variables that hold a secret: the database password (of the start-up and of
// a company's run, and the connection file's deciphered text and key), the mail password (the
// setting and the document's sender's), and the credentials' technical key, PIN and certificate
// password with the credentials row they come from. Texts stored outside the program (the mail
// templates of a numbering series) cannot read them, and no log line shows their values.

#include <initializer_list>
#include <string>
#include <string_view>

namespace rt {

// Whether the name (any letter case) is one of those variables.
bool isSecretName(std::string_view name);

// The text with every occurrence of the (trimmed) text value of a secret variable, of each line
// after the host of the connection file's text, and of each further value, replaced by "***"
// (which tells nothing of its length); empty values are left alone.
std::string withoutSecrets(std::string_view text, std::initializer_list<std::string_view> further = {});

}  // namespace rt
