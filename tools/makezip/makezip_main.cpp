// makezip OUT NAME=FILE...: packs files under the given entry names, deflated.
// The build uses it for the bundled sample archive.
#include "zip_writer.h"

#include <fstream>
#include <iostream>
#include <sstream>

// Returns 2 for a malformed command line and 1 for a file that cannot be read or written. OUT is
// opened only after every input is packed, so a failure before that leaves it untouched.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: makezip OUT NAME=FILE...\n";
        return 2;
    }
    zmi::makezip::ZipWriter zip;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // The first '=' splits the argument, so FILE may contain one but NAME cannot: "a=b=c"
        // packs the file "b=c" as "a".
        const auto eq = arg.find('=');
        if (eq == std::string::npos) {
            std::cerr << "makezip: expected NAME=FILE, got " << arg << "\n";
            return 2;
        }
        std::ifstream in(arg.substr(eq + 1), std::ios::binary);
        if (!in) {
            std::cerr << "makezip: cannot read " << arg.substr(eq + 1) << "\n";
            return 1;
        }
        std::ostringstream data;
        data << in.rdbuf();
        zip.Add({.name = arg.substr(0, eq), .data = data.str()});
    }
    const std::string bytes = zip.Finish();
    std::ofstream out(argv[1], std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
