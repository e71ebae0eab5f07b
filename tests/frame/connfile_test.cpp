/*
 * Checks how the enciphered ip.txt in the program folder becomes the host, password and company.
 * readConnectionText deciphers the whole file with a key, and connectionLine then picks one line
 * of the text, counted from 1, wrapped at 60 characters and trimmed.
 */
#include "frame/connfile.h"

#include "platform/os/cipher.h"
#include "platform/os/os.h"
#include "support/program_folder.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>

using testsupport::TempDir;

namespace {

const std::string kKey = "Pluvia5831";

class ConnectionFileTest : public ::testing::Test {
protected:
    // The tail is added after enciphering, so it reaches the file as plain bytes.
    void write(const std::string& plain, const std::string& tail = "") {
        testsupport::writeFile(dir.path() / "ip.txt", os::encipher(plain, kKey) + tail);
    }
    TempDir dir;
    testsupport::ProgramFolder programFolder{dir.path()};
};

}  // namespace

TEST_F(ConnectionFileTest, GivesHostPasswordAndCompany) {
    struct Case {
        const char* name;
        std::string plain;
        std::string host, password, company;
    } cases[] = {
        {"three lines", "db.example.com\r\n secreto \r\nemp01\r\nignored", "db.example.com", "secreto", "emp01"},
        {"tabs and blanks", "\t10.0.0.5  \r\npw\r\n\temp02", "10.0.0.5", "pw", "emp02"},
        {"a first line over 60 characters shifts the values", std::string(70, 'h') + "\r\nsecreto\r\nemp01",
         std::string(60, 'h'), "hhhhhhhhhh", "secreto"},
        {"broken after its last blank", std::string(50, 'a') + " " + std::string(20, 'b') + "\r\npw\r\nemp",
         std::string(50, 'a'), std::string(20, 'b'), "pw"},
        {"two lines", "host\r\npw", "host", "pw", ""},
    };
    for (const auto& c : cases) {
        write(c.plain);
        const std::string text = frame::readConnectionText(kKey);
        EXPECT_EQ(text, c.plain) << c.name;
        EXPECT_EQ(frame::connectionLine(text, 1), c.host) << c.name;
        EXPECT_EQ(frame::connectionLine(text, 2), c.password) << c.name;
        EXPECT_EQ(frame::connectionLine(text, 3), c.company) << c.name;
    }
    EXPECT_EQ(frame::connectionLine("a\r\nb", 0), "");
    EXPECT_EQ(frame::connectionLine("a\r\nb", 3), "");
}

TEST_F(ConnectionFileTest, OneTrailingEndOfFileByteIsDropped) {
    const std::string plain = "host\r\npw\r\nemp01";
    write(plain, "\x1A");
    EXPECT_EQ(frame::readConnectionText(kKey), plain);

    // A file whose own last enciphered byte is 0x1A loses it and no longer deciphers.
    std::string other;
    // Varies the last plain byte until the enciphered text happens to end in 0x1A.
    for (int last = 1; last < 256 && other.empty(); ++last) {
        std::string candidate = plain.substr(0, plain.size() - 1) + static_cast<char>(last);
        if (os::encipher(candidate, kKey).back() == '\x1A') other = candidate;
    }
    ASSERT_FALSE(other.empty());
    write(other);
    std::string read = frame::readConnectionText(kKey);
    EXPECT_EQ(read.size(), other.size() - 1);
    // The missing byte costs more than the last character: what is left does not decipher to the
    // start of the text.
    EXPECT_NE(read, other.substr(0, other.size() - 1));
}

TEST_F(ConnectionFileTest, AMissingFileOrKeyGivesTheEmptyText) {
    EXPECT_EQ(frame::readConnectionText(kKey), "");
    write("host\r\npw\r\nemp01");
    EXPECT_EQ(frame::readConnectionText(""), "");
    // A wrong key raises no error; it just gives a text whose first line is not the host.
    EXPECT_NE(frame::connectionLine(frame::readConnectionText("Otraclave1"), 1), "host");
}
