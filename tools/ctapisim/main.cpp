// qvctapisim: puts cards into the simulated terminals and pulls them.
//
//   qvctapisim insert <terminal> <card image>
//   qvctapisim pull <terminal>
//   qvctapisim status
//   qvctapisim customer <card image> <customer number> [<pin>]   writes a customer card image
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Must choose the same folder as slotDir in the simulator, or cards would go where no terminal
// looks. A folder set through qvsim_set_dir is not known here.
std::string slotDir()
{
    if (const char* d = std::getenv("QV_CTAPISIM_DIR"); d && *d)
        return d;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r)
        return std::string(r) + "/quorvel-ctapisim";
    return "/tmp/quorvel-ctapisim-" + std::to_string(getuid());
}

int usage()
{
    std::cerr << "usage: qvctapisim insert <terminal> <card image>\n"
                 "       qvctapisim pull <terminal>\n"
                 "       qvctapisim status\n"
                 "       qvctapisim customer <card image> <customer number> [<pin>]\n";
    return 2;
}

// Accepts a whole decimal number in the range of unsigned short: "7" passes, while an empty
// string, "7a" and "70000" do not.
bool isTerminal(const char* s)
{
    char* end = nullptr;
    const long n = std::strtol(s, &end, 10);
    return *s && !*end && n >= 0 && n <= 65535;
}

} // namespace

// Returns 0 on success, 1 when an action fails and 2 for wrong usage. A command must match in
// name, argument count and terminal number, or it falls through to the usage text.
int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string cmd = argv[1];
    const std::string dir = slotDir();
    if (cmd == "insert" && argc == 4 && isTerminal(argv[2])) {
        char full[PATH_MAX];
        // The slot needs an absolute path because the program that loads the card may run in
        // another folder. This also fails if the image does not exist.
        if (!realpath(argv[3], full)) {
            std::cerr << "qvctapisim: no card image " << argv[3] << "\n";
            return 1;
        }
        mkdir(dir.c_str(), 0700);
        const std::string slot = dir + "/terminal" + argv[2];
        {
            // Written under another name and closed by the end of the block, so the rename puts a
            // complete file into the slot.
            std::ofstream out(slot + ".new", std::ios::trunc);
            out << full << '\n';
        }
        if (std::rename((slot + ".new").c_str(), slot.c_str()) != 0) {
            std::cerr << "qvctapisim: cannot write " << slot << "\n";
            return 1;
        }
        return 0;
    }
    if (cmd == "pull" && argc == 3 && isTerminal(argv[2])) {
        std::remove((dir + "/terminal" + argv[2]).c_str());
        return 0;
    }
    if (cmd == "status" && argc == 2) {
        std::cout << "slots: " << dir << "\n";
        // A slot folder that does not exist yet is no error; the list is just empty.
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                // Names with a dot are skipped to leave out the temporary ".new" files.
                if (name.rfind("terminal", 0) != 0 || name.find('.') != std::string::npos)
                    continue;
                std::ifstream in(dir + "/" + name);
                std::string path;
                std::getline(in, path);
                // Drops the 8 characters of "terminal", leaving the number.
                std::cout << name.substr(8) << ": " << path << "\n";
            }
            closedir(d);
        }
        return 0;
    }
    if (cmd == "customer" && (argc == 4 || argc == 5)) {
        std::ofstream out(argv[2], std::ios::trunc);
        out << "type = customer\nnumber = " << argv[3] << "\n";
        if (argc == 5)
            out << "pin = " << argv[4] << "\n";
        return out ? 0 : 1;
    }
    return usage();
}
