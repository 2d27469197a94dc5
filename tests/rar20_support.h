// Running the real rar20 executable in a folder of its own, and the files around it.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packer/packer.h"

namespace rar20_test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A fresh folder per test; rar20 runs in it with its output captured.
class Rar20Test : public testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        dir = fs::temp_directory_path() / ("rar20_test_" + std::to_string(static_cast<long>(getpid())) + "_" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // `args` is shell text; standard output goes to `stdoutTo` (relative to the test folder).
    // A run that does not end within 30 s counts as a hang (status 124).
    int Run(const std::string& args, const std::string& stdoutTo = "stdout.txt") { return RunIn(".", args, stdoutTo); }
    // The same, run in `folder` below the test folder.
    int RunIn(const std::string& folder, const std::string& args, const std::string& stdoutTo = "stdout.txt") {
        fs::path out = stdoutTo[0] == '/' ? fs::path(stdoutTo) : dir / stdoutTo;
        std::string command = "cd " + Quote((dir / folder).string()) + " && timeout 30 " + Quote(RAR20_PATH) + " " +
                              args + " >" + Quote(out.string()) + " 2>" + Quote((dir / "stderr.txt").string());
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stdout() { return ReadText(dir / "stdout.txt"); }
    std::string Stderr() { return ReadText(dir / "stderr.txt"); }

    // An archive made by the packer itself, for names rar20 would never store.
    void Pack(const std::string& name, const std::vector<PackFile>& files, bool solid = false) {
        PackOptions options;
        options.solid = solid;
        std::vector<unsigned char> archive;
        std::string error;
        ASSERT_EQ(PackArchive(files, options, archive, nullptr, &error), 1) << error;
        WriteText(dir / name, std::string(archive.begin(), archive.end()));
    }
};

inline PackFile File(const std::string& name, const std::string& text) {
    return PackFile{name, std::vector<unsigned char>(text.begin(), text.end())};
}

// Lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

}  // namespace rar20_test
