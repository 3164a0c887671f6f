// What the tool does about files, lists and directories that are somebody else's, or in somebody's use.

#include "tests/support/Marking_Process.h"

#include <gmock/gmock.h>

using namespace QEL::Tests;

namespace {

namespace fs = std::filesystem;
using namespace testing;

using Words = std::vector<std::string>;

class Neighbours : public Test {
protected:
    Neighbours() { List({In_Cache("0")}); }

    /// Runs the tool on the cache directory. @return its exit status.
    int Run(Words words, const std::string& more = {}) {
        words.insert(words.begin(), {"--cache-dir", cache});
        if (!more.empty()) {
            words.push_back(more);
        }
        const std::string out = m_Scratch / "out";
        const int status = Run_Beside_The_Tests("qelfilecache", words, ">\"" + out + "\" 2>\"" + m_Scratch / "err\"");
        results = Content_Of(out);
        messages = Content_Of(m_Scratch / "err");
        std::erase(messages, '\r');
        return status;
    }

    /// Every command that changes the cache fails with these words, and leaves everything as it is.
    void Expect_Refused(const std::string& message, const std::string& more = {}) {
        const auto before = Content();
        for (const Words& command : Changing()) {
            EXPECT_EQ(Run(command, more), 2) << command.front() << more << ": " << messages;
            EXPECT_THAT(messages, HasSubstr(message)) << command.front() << more;
            EXPECT_EQ(Content(), before) << command.front() << more;
        }
    }

    void Expect_Done(const std::string& more = {}) {
        for (const Words& command : Changing()) {
            EXPECT_EQ(Run(command, more), 0) << command.front() << ": " << messages;
            const bool deletes = command.front() == "clear" || command.front() == "purge";
            EXPECT_THAT(messages,
                        AnyOf(command.front() == "prefetch" ? "qelfilecache: 1 request: 1 served, 0 not served\n" : "",
                              HasSubstr(deletes ? " deleted from the cache in '" : "nothing else")));
        }
    }

    std::vector<Words> Changing() const { return {{"get", local}, {"prefetch", requests}, {"clear"}, {"purge"}}; }

    /// Writes a list with these copies, of files with numbers.
    void List(const Words& copies, const std::string& url = "http://127.0.0.1:1/") {
        std::string text =
            "QEL Logon Landscape Cache Metadata\nversion\n2\nentries\n" + std::to_string(copies.size()) + "\n";
        for (std::size_t number = 0; number < copies.size(); ++number) {
            text += "monday\n132000000000000000\n" + copies[number] + "\n" + url + std::to_string(number) + "\n";
        }
        m_Scratch.Write("cache/qelfilecache_Metadata.txt", text);
    }

    /// The path of a copy in the cache directory, which is made unless it is there.
    std::string In_Cache(const std::string& digit) const { return Copy("cache", digit); }
    std::string Copy(const std::string& folder, const std::string& digit) const {
        const std::string name = "00000000-0000-0000-0000-00000000000" + digit + ".xml";
        m_Scratch.Write(folder + "/" + name);
        return (m_Scratch.Path() / folder / name).make_preferred().string();
    }

    /// The names of all files in the scratch directory, but for what the runs write.
    Words Content() const {
        Words names;
        for (const auto& entry : fs::recursive_directory_iterator(m_Scratch.Path())) {
            if (entry.path().filename() != "out" && entry.path().filename() != "err") {
                names.push_back(entry.path().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    const Scratch_Directory m_Scratch{fs::current_path()}; // under Wine, where the system below it has it, too
    const std::string cache = m_Scratch.Make_Directory("cache");
    const std::string list = m_Scratch / "cache/qelfilecache_Metadata.txt";
    const std::string local = m_Scratch.Write("local.xml");
    const std::string requests = m_Scratch.Write("requests.txt", local + "\n");
    std::string results;
    std::string messages;
};

TEST_F(Neighbours, AreNoneAtFirst) {
    Expect_Done();
    EXPECT_THAT(Content(), Not(Contains(HasSubstr("0000.xml"))));
}

TEST_F(Neighbours, InTheDirectoryAreNamedAndNotDisturbed) {
    const Other_Marking_Process host(cache);
    Expect_Refused("is in use by process ");
    EXPECT_THAT(messages, HasSubstr(" (other_process"));
    for (const Words& command : {Words{"list"}, {"explain", local}}) {
        EXPECT_EQ(Run(command), 0);
        EXPECT_THAT(messages,
                    AllOf(HasSubstr("note: the cache directory is in use by process "), HasSubstr(" (other_process")));
    }
    Expect_Done("--force");
}

/// Another run of the tool, for all that the tool sees.
class Another_Run : public Neighbours {
protected:
    Another_Run() {
        const fs::path marker = Beside_The_Tests("other_process", {}).front();
        const fs::path folder = m_Scratch.Make_Directory("program");
        fs::copy(marker, folder / ("qelfilecache" + marker.extension().string()));
        // Looked up beside the tests.
        program = fs::relative(folder / "qelfilecache", marker.parent_path()).make_preferred().string();
    }
    std::string program;
};

TEST_F(Another_Run, IsWaitedFor) {
    Other_Marking_Process run(cache, "release", program);
    const auto begin = std::chrono::steady_clock::now();
    std::thread end([&run] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        run.End();
    });
    EXPECT_EQ(Run({"get", local}), 0) << messages;
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    end.join();
}

TEST_F(Another_Run, IsNotWaitedForForever) {
    const Other_Marking_Process run(cache, "release", program);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Run({"get", local}), 2);
    EXPECT_THAT(messages, HasSubstr("is in use by process "));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_EQ(Run({"get", local}, "--force"), 0);
}

TEST_F(Neighbours, MayHavePhotosInTheDirectory) {
    fs::remove(list);
    Expect_Refused("holds 1 file named like a copy, but no list of copies, so the first request deletes all such "
                   "files\n  Folders of photos look like that");
    Expect_Done("--force");
}

TEST_F(Neighbours, KeepFilesOutsideOfTheDirectory) {
    const std::string outside = Copy("other", "1");
    List({In_Cache("0"), outside});
    for (const std::string more : {"", "--force"}) {
        EXPECT_EQ(Run({"clear"}, more), 2);
        EXPECT_THAT(messages,
                    HasSubstr("names files outside its directory, which 'clear' never deletes:\n  " + outside + "\n"));
    }
    EXPECT_EQ(Run({"purge"}), 0) << messages;
    EXPECT_THAT(Content(), Not(Contains(HasSubstr("0000.xml"))));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(Neighbours, AreNotFoundInMissingFilesAndOtherSpellings) {
    const std::string missing = Copy("other", "1");
    fs::remove(missing);
    const std::string copy = In_Cache("0");
    const std::string name = fs::path(copy).filename().string();
#ifdef _WIN32
    const std::string other = (m_Scratch.Path() / "CACHE" / name).make_preferred().string();
#else
    fs::create_directory_symlink(cache, m_Scratch / "link");
    const std::string other = m_Scratch / ("link/" + name);
#endif
    for (const std::string& spelling :
         {missing, other, (m_Scratch.Path() / "cache" / ".." / "cache" / name).make_preferred().string()}) {
        List({spelling});
        In_Cache("0");
        EXPECT_EQ(Run({"clear"}), 0) << messages;
        EXPECT_EQ(fs::exists(copy), spelling == missing) << spelling;
    }
}

const std::string New_Owner = fs::path::preferred_separator == '/' ? "user '54321'" : "user 'ANONYMOUS LOGON'";

/// Gives a file or directory, or a link itself, to a user who does not exist.
bool Give_Away(const std::string& path) {
#ifdef _WIN32
    // Under Wine, by a program of the system below it.
    std::string below = path.substr(2);
    std::replace(below.begin(), below.end(), '\\', '/');
    std::system(
        ("start /wait /unix /bin/sh -c \"chown -h 54321 '" + below + "' && touch '" + below + ".given'\"").c_str());
    for (int attempt = 0; attempt < 400 && !fs::exists(path + ".given"); ++attempt) { // nobody waits for that program
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return fs::remove(path + ".given");
#else
    return ::lchown(path.c_str(), 54321, static_cast<gid_t>(-1)) == 0;
#endif
}

TEST_F(Neighbours, KeepTheirListsAndDirectories) {
    if (!Give_Away(cache)) {
        GTEST_SKIP() << "only root can";
    }
    Expect_Refused("--cache-dir '" + fs::path(cache).make_preferred().string() + "' belongs to " + New_Owner);
    EXPECT_EQ(Run({"list"}), 0);
    EXPECT_THAT(messages, AllOf(HasSubstr("note: the cache belongs to "), HasSubstr(", but the settings are those of "),
                                HasSubstr(": run the command as its owner\n")));
    ASSERT_TRUE(Give_Away(list));
    Expect_Refused(" belongs to " + New_Owner + ", so the files that it names may be somebody else's", "--force");
    fs::remove(list);
    List({In_Cache("0")});
    Expect_Done("--force");
}

TEST_F(Neighbours, ReadNoPasswords) {
    const std::string server = "http://user:secret@127.0.0.1:1/";
    const std::string url = server + "0";
    List({In_Cache("0")}, server);
    m_Scratch.Write("requests.txt", url + "\n" + url + "b\n");
    Run({"--trace-level", "4", "--trace-dir", m_Scratch.Path().string(), "get", url + "b"});
    std::string trace;
    for (const std::string& name : Names_In(m_Scratch.Path())) {
        trace = name.starts_with("qelfilecache_") ? m_Scratch / name : trace;
    }
    ASSERT_THAT(Content_Of(trace), HasSubstr("secret"));
    const std::vector<Words> commands = {{"list"},
                                         {"list", "--json"},
                                         {"get", url + "b"},
                                         {"get", "--json", url + "b"},
                                         {"explain", "--check", url},
                                         {"explain", "--json", "--check", url},
                                         {"prefetch", requests},
                                         {"trace", trace},
                                         {"trace", "--json", trace},
                                         {url}};
    for (const Words& command : commands) {
        Run(command);
        std::string shown = results + messages;
        if (const auto request = shown.find("\"request\": \"" + url); request != std::string::npos) {
            EXPECT_NE(command.front(), "trace");
            shown.erase(request, shown.find('\n', request) - request);
        }
        EXPECT_THAT(shown, AllOf(HasSubstr("//user:***@127.0.0.1"), Not(HasSubstr("secret")))) << command.front();
    }
}

#ifndef _WIN32
TEST_F(Neighbours, MayMakeLinksToTheDirectory) {
    List({});
    fs::create_directory_symlink(m_Scratch.Path(), m_Scratch / "link");
    EXPECT_EQ(Run_Beside_The_Tests("qelfilecache", {"--cache-dir", m_Scratch / "link/cache", "get", local}), 0);
    if (!Give_Away(m_Scratch / "link")) {
        GTEST_SKIP() << "only root can";
    }
    EXPECT_EQ(Run_Beside_The_Tests("qelfilecache", {"--cache-dir", m_Scratch / "link/cache", "get", local}), 2);
}

TEST_F(Neighbours, AreSeenBehindLinks) {
    const std::string outside = Copy("other", "1");
    fs::create_directory_symlink(m_Scratch / "other", m_Scratch / "cache/link");
    List({m_Scratch / ("cache/link/" + fs::path(outside).filename().string())});
    EXPECT_EQ(Run({"clear"}, "--force"), 2);
    EXPECT_TRUE(fs::exists(outside));

    fs::rename(list, m_Scratch / "other/list");
    fs::create_symlink(m_Scratch / "other/list", list);
    for (const std::string more : {"", "--force"}) {
        Expect_Refused("metadata file '" + list + "' is a link, so the files that it names may be somebody else's",
                       more);
    }
    EXPECT_EQ(Run({"list"}), 0);
}
#endif

} // namespace
