// rar20's commands as a user runs them: help, the forms scripts rely on, folder round trips with
// their times, adding to an archive, and scrambled archives.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "tests/rar20_support.h"

namespace {

using namespace rar20_test;

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

TEST_F(Rar20Test, HelpOnEveryCommandGoesToStandardOutput) {
    for (const char* args : {"--help", "-h", "a --help", "x -h", "p --help", "t -h", "l --help", "a -s -h x.rar"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(Run(args), 0);
        EXPECT_NE(Stdout().find("EXIT STATUS"), std::string::npos);
        EXPECT_NE(Stdout().find("SYNOPSIS"), std::string::npos);
        EXPECT_EQ(Stderr(), "");
    }
    EXPECT_FALSE(fs::exists(dir / "x.rar"));
}

// The forms that scripts use: x ARCHIVE ENTRY OUTFILE, a [--solid] [--method M], l.
TEST_F(Rar20Test, ScriptFormsKeepWorking) {
    WriteText(dir / "one.txt", std::string(3000, 'a') + "one and only");
    const struct {
        const char* option;
        const char* method;
    } methods[] = {{"", "compressed"},
                   {"--method store", "stored"},
                   {"--method lz", "compressed"},
                   {"--method audio", "compressed"},
                   {"--method auto --solid", "compressed"}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.option);
        fs::remove(dir / "m.rar");
        ASSERT_EQ(Run(std::string("a ") + m.option + " m.rar one.txt"), 0) << Stderr();
        ASSERT_EQ(Run("l m.rar"), 0);
        std::vector<std::string> lines = Lines(Stdout());
        ASSERT_EQ(lines.size(), 4u) << Stdout();  // heading, column names, the entry, totals
        std::vector<std::string> fields = Fields(lines[2]);
        ASSERT_GE(fields.size(), 5u) << lines[2];
        EXPECT_EQ(fields[0], "one.txt");
        EXPECT_EQ(fields[2], "3012") << "name, packed size, size, method, solid mark";
        EXPECT_EQ(fields[3], m.method);
        EXPECT_EQ(fields[4], "-");
        EXPECT_EQ(lines[3].find("1 entry\t"), 0u) << lines[3];
        ASSERT_EQ(Run("x m.rar ONE.TXT back.txt"), 0) << "names match regardless of case";
        EXPECT_EQ(ReadText(dir / "back.txt"), ReadText(dir / "one.txt"));
    }
    ASSERT_EQ(Run("a - one.txt", "piped.rar"), 0) << "- as the archive is standard output";
    EXPECT_FALSE(fs::exists(dir / "-"));
    ASSERT_EQ(Run("t piped.rar"), 0) << Stderr();
}

// Even seconds: the format keeps times in steps of two.
void SetTime(const fs::path& path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

time_t ModTime(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mtime;
}

struct TreeFile {
    const char* path;
    std::string text;
};

const TreeFile tree[] = {
    {"src/top.txt", "at the top\n"},
    {"src/empty", ""},
    {"src/sub/deeper/n.txt", std::string(5000, 'n')},
    {"src/with space/file name.txt", "spaces\n"},
    {"src/\xc3\xbcml\xc3\xa4ut/\xc5\x93uvre.bin", std::string("\x00\x01\xff\xfe", 4)},
};

TEST_F(Rar20Test, FolderTreeRoundTripsWithPathsAndTimes) {
    time_t when = 1700000000;  // even
    for (const TreeFile& f : tree) {
        WriteText(dir / f.path, f.text);
        SetTime(dir / f.path, when += 3600 * 24 * 31);
    }
    fs::create_directories(dir / "src/nothing/in here");
    fs::permissions(dir / "src/top.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    for (const char* solid : {"", "-s "}) {
        SCOPED_TRACE(solid);
        fs::remove_all(dir / "out");
        fs::remove(dir / "tree.rar");
        ASSERT_EQ(Run(std::string("a ") + solid + "tree.rar src"), 0) << Stderr();
        ASSERT_EQ(Run("l tree.rar"), 0) << Stderr();
        EXPECT_NE(Stdout().find("src\\sub\\deeper\\n.txt\t"), std::string::npos) << Stdout();
        EXPECT_NE(Stdout().find("src\\nothing\\in here\t0\t0\tfolder\t"), std::string::npos) << Stdout();
        ASSERT_EQ(Run("x tree.rar -o out"), 0) << Stderr();
        for (const TreeFile& f : tree) {
            SCOPED_TRACE(f.path);
            EXPECT_EQ(ReadText(dir / "out" / f.path), f.text);
            EXPECT_EQ(ModTime(dir / "out" / f.path), ModTime(dir / f.path));
        }
        EXPECT_EQ(fs::status(dir / "out/src/top.txt").permissions() & fs::perms::owner_write, fs::perms::none)
            << "read-only kept";
        EXPECT_NE(fs::status(dir / "out/src/empty").permissions() & fs::perms::owner_write, fs::perms::none);
        EXPECT_TRUE(fs::is_directory(dir / "out/src/nothing/in here")) << "empty folders come back";
        ASSERT_EQ(Run("t tree.rar"), 0) << Stderr();
        EXPECT_NE(Stdout().find("6 of 6 entries OK"), std::string::npos) << Stdout();
        ASSERT_EQ(Run("p tree.rar src/sub/deeper/N.TXT"), 0);
        EXPECT_EQ(Stdout(), tree[2].text);
        ASSERT_EQ(Run("x tree.rar 'src\\with space\\file name.txt' -"), 0) << "- is standard output";
        EXPECT_EQ(Stdout(), tree[3].text);
        EXPECT_FALSE(fs::exists(dir / "-"));
    }
    // Only the named entries, below a folder that does not exist yet.
    ASSERT_EQ(Run("x tree.rar -o a/b src/top.txt 'src/with space/file name.txt'"), 0) << Stderr();
    EXPECT_EQ(ReadText(dir / "a/b/src/top.txt"), tree[0].text);
    EXPECT_FALSE(fs::exists(dir / "a/b/src/empty"));
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir / "a")) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u) << "no temporary file left";
}

std::vector<std::string> EntryNames(const std::string& listing) {
    std::vector<std::string> names;
    std::vector<std::string> lines = Lines(listing);
    for (size_t i = 2; i + 1 < lines.size(); ++i) names.push_back(lines[i].substr(0, lines[i].find('\t')));
    return names;
}

TEST_F(Rar20Test, NamesAreStoredRelativeToWhereTheyWereGiven) {
    WriteText(dir / "w/one.txt", "one");
    WriteText(dir / "w/sub/two.txt", "two");
    const std::string abs = (dir / "w/one.txt").string();
    const struct {
        const char* from;  // folder rar20 runs in, below the test folder
        std::string input;
        std::string stored;
    } cases[] = {
        {"w", "one.txt", "one.txt"},        {"w", "./sub/../one.txt", "one.txt"},
        {"w/sub", "../one.txt", "one.txt"}, {".", "w/sub/two.txt", "w\\sub\\two.txt"},
        {".", "w/sub/", "w\\sub\\two.txt"}, {".", abs, abs.substr(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        fs::remove(dir / "r.rar");
        std::string archive = fs::relative(dir / "r.rar", dir / c.from).string();
        ASSERT_EQ(RunIn(c.from, "a " + archive + " " + Quote(c.input)), 0) << Stderr();
        ASSERT_EQ(Run("l r.rar"), 0);
        std::string expected = c.stored;
        std::replace(expected.begin(), expected.end(), '/', '\\');
        EXPECT_EQ(EntryNames(Stdout()), std::vector<std::string>{expected}) << Stdout();
    }
}

TEST_F(Rar20Test, AddingToAnArchiveKeepsOtherEntriesAndReplacesTheSameName) {
    for (const char* solid : {"", "-s "}) {
        SCOPED_TRACE(solid);
        fs::remove(dir / "add.rar");
        WriteText(dir / "a.txt", "first a\n");
        WriteText(dir / "b.txt", std::string(2000, 'b'));
        WriteText(dir / "c.txt", "c\n");
        ASSERT_EQ(Run(std::string("a ") + solid + "add.rar a.txt b.txt"), 0) << Stderr();
        ASSERT_EQ(Run("a add.rar c.txt"), 0) << Stderr();
        WriteText(dir / "A.TXT", "second a, longer than the first\n");
        ASSERT_EQ(Run("a add.rar A.TXT"), 0) << "the same name to the reader replaces: " << Stderr();
        ASSERT_EQ(Run("l add.rar"), 0) << Stderr();
        EXPECT_EQ(EntryNames(Stdout()), (std::vector<std::string>{"A.TXT", "b.txt", "c.txt"})) << Stdout();
        EXPECT_EQ(Stdout().find("(solid)") != std::string::npos, *solid != '\0') << "an archive stays what it was";
        ASSERT_EQ(Run("t add.rar"), 0) << Stderr();
        ASSERT_EQ(Run("p add.rar a.txt"), 0);
        EXPECT_EQ(Stdout(), "second a, longer than the first\n");
        ASSERT_EQ(Run("p add.rar b.txt"), 0);
        EXPECT_EQ(Stdout(), std::string(2000, 'b'));
        fs::remove(dir / "A.TXT");
    }
}

TEST_F(Rar20Test, AddingToAnArchiveThatIsNotSolidCopiesTheKeptBlocksAsTheyAre) {
    WriteText(dir / "a.txt", std::string(4000, 'a'));
    ASSERT_EQ(Run("a old.rar a.txt"), 0);
    std::string before = ReadText(dir / "old.rar");
    WriteText(dir / "b.txt", "b\n");
    ASSERT_EQ(Run("a old.rar b.txt"), 0);
    std::string after = ReadText(dir / "old.rar");
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before);
}

TEST_F(Rar20Test, AnArchiveWrittenToItsFileEqualsTheOneOnStandardOutput) {
    std::string text;
    for (int i = 0; i < 40000; ++i) text += "row " + std::to_string(i * 7919 % 1013) + "\n";
    WriteText(dir / "in/text.txt", text);
    WriteText(dir / "in/sub/small.bin", std::string(100, '\x7F'));
    fs::create_directories(dir / "in/empty");
    for (const char* options : {"-m0", "-m1", "-s -m3", "--key 0x5A -m5", "-s --fixed-time --key 1 -m2"}) {
        SCOPED_TRACE(options);
        fs::remove(dir / "file.rar");
        ASSERT_EQ(Run(std::string("a ") + options + " file.rar in"), 0) << Stderr();
        ASSERT_EQ(Run(std::string("a ") + options + " - in", "stdout.rar"), 0) << Stderr();
        std::string file = ReadText(dir / "file.rar");
        EXPECT_GT(file.size(), 1000u);
        EXPECT_TRUE(file == ReadText(dir / "stdout.rar"));
    }
}

TEST_F(Rar20Test, ScrambledArchivesAreNamedAndReadWithTheirKey) {
    WriteText(dir / "tune.xm", std::string(1000, 'x'));
    ASSERT_EQ(Run("a --key 0x6D tunes.rar tune.xm"), 0) << Stderr();
    EXPECT_EQ(static_cast<unsigned char>(ReadText(dir / "tunes.rar")[0]), 'R' ^ 0x6D);
    EXPECT_EQ(Run("l tunes.rar"), 1);
    EXPECT_NE(Stderr().find("--key 0x6D"), std::string::npos) << Stderr();
    EXPECT_NE(Stderr().find("starts with 3F 0C"), std::string::npos) << Stderr();
    EXPECT_EQ(Run("l --key 0x10 tunes.rar"), 1);
    EXPECT_NE(Stderr().find("--key 0x6D"), std::string::npos) << "the key for the file as it stands: " << Stderr();
    ASSERT_EQ(Run("x --key=109 tunes.rar -o out"), 0) << Stderr();
    EXPECT_EQ(ReadText(dir / "out/tune.xm"), std::string(1000, 'x'));
    WriteText(dir / "more.xm", "more");
    ASSERT_EQ(Run("a tunes.rar more.xm --key 0x6d"), 0) << "added to, scrambled still: " << Stderr();
    ASSERT_EQ(Run("t --key 0x6D tunes.rar"), 0) << Stderr();
    EXPECT_NE(Stdout().find("2 of 2 entries OK"), std::string::npos);
}

TEST_F(Rar20Test, EveryLevelRoundTrips) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + "\n";
    WriteText(dir / "t.txt", text);
    for (int level = 0; level <= 5; ++level) {
        SCOPED_TRACE(level);
        fs::remove(dir / "l.rar");
        ASSERT_EQ(Run("a -m" + std::to_string(level) + " l.rar t.txt"), 0) << Stderr();
        ASSERT_EQ(Run("l l.rar"), 0);
        EXPECT_EQ(Stdout().find("\tstored\t") != std::string::npos, level == 0) << Stdout();
        ASSERT_EQ(Run("p l.rar t.txt"), 0);
        EXPECT_TRUE(Stdout() == text);
    }
}

}  // namespace
