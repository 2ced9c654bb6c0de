// settings-readme README.md: rewrites the README's list of the settings
// flags from the settings table.
#include <fstream>
#include <iostream>
#include <sstream>

#include "settings_readme.h"

// Exits with 2 for wrong usage, 1 when reading, writing or the markers fail, and 0 when the README
// is written or was already up to date.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: settings-readme README.md\n";
        return 2;
    }
    // Binary mode on both sides keeps line ends as they are, so the comparison below sees the real
    // bytes.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "settings-readme: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    try {
        const std::string updated = parleybot::cli::withSettingsFlagList(text.str());
        // An unchanged README is not opened for writing, so its modification time stays.
        if (updated == text.str()) return 0;
        // Truncates the file only after the new text is complete; missing markers throw earlier
        // and leave the README as it was.
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << updated;
        if (!out) {
            std::cerr << "settings-readme: cannot write " << argv[1] << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "settings-readme: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
