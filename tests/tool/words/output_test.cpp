#include "tests/support/Standard_Library.h"
#include "tools/qelfilecache/host.h"
#include "tools/qelfilecache/inspecting/times.h"
#include "tools/qelfilecache/output.h"
#include "tools/qelfilecache/requests/request_list.h"
#include "tools/trace_reader/html.h"
#include "util/Visible_Text.h"

#include <gtest/gtest.h>

namespace QEL::FrontEnd::Tool {
namespace {

const std::string Umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC"; // three letters

TEST(Printable_Text, ShowsWhatSteersATerminalAndKeepsTheRest) {
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"UTF-8", "http://server/a b", "http://server/a b"},
        {"UTF-8", std::string("a\0b\x1B[31m\x7F", 9), "a\\x00b\\x1B[31m\\x7F"},
        {"UTF-8", "\xC3\xBC\xE2\x80\x93\xC2\xA0\xF0\x9F\x98\x80", "\xC3\xBC\xE2\x80\x93\xC2\xA0\xF0\x9F\x98\x80"},
        {"UTF-8", "\xC2\x80\xC2\x9F", "\\xC2\\x80\\xC2\\x9F"},
        {"UTF-8", "\xC2", "\\xC2"},
        {"UTF-8", "\x9B\xFC", "\\x9B\\xFC"},
        {"UTF-8", "\xC0\x80\xED\xA0\x80", "\\xC0\\x80\\xED\\xA0\\x80"},
        {"UTF-8", "\xD8\x9C\xE2\x80\x8D", "\\xD8\\x9C\xE2\x80\x8D"},
        {"UTF-8", "\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\x90", "\\xE2\\x80\\x8E\\xE2\\x80\\x8F\xE2\x80\x90"},
        {"UTF-8", "\xE2\x80\xA9\xE2\x80\xAA\xE2\x80\xAE", "\xE2\x80\xA9\\xE2\\x80\\xAA\\xE2\\x80\\xAE"},
        {"UTF-8", "\xE2\x81\xA5\xE2\x81\xA6\xE2\x81\xA9", "\xE2\x81\xA5\\xE2\\x81\\xA6\\xE2\\x81\\xA9"},
        {"CP1252", "\xFC\x96\xC3\xBC", "\xFC\x96\xC3\xBC"},
        {"CP1252", "\x81\x9B", "\\x81\x9B"},
        {"CP932", "\x83\x5C", "\x83\x5C"},
    };
    for (const auto& [encoding, text, shown] : cases) {
        EXPECT_EQ(Util::Printable(text + "\n", encoding), shown + "\\x0A") << encoding;
        if (encoding == std::string_view("UTF-8")) {
            EXPECT_EQ(Trace_Reading::Html_Text(text + "\n<"), shown + "\n&lt;");
        }
    }
}

TEST(Printable_Text, OfJsonIsJson) {
    EXPECT_EQ(Util::Printable_Json("{\n \"\xC3\xBC\": \"\xC2\x9B\xE2\x80\xAE\x7F\"\n}"),
              "{\n \"\xC3\xBC\": \"\\u009B\\u202E\\u007F\"\n}");
}

TEST(Printable_Text, HoldsNoPassword) {
    const char* const cases[][2] = {
        {"http://user:secret@server/a", "http://user:***@server/a"},
        {"url 'https://u:p@ss: w'ord@server' failed", "url 'https://u:***@server' failed"},
        {"http://u:p@a/b,\nhttp://u:@c?d", "http://u:***@a/b,\\x0Ahttp://u:***@c?d"},
        {"http://server:80/a:b@c", "http://server:80/a:b@c"},
        {"http://user@server:80", "http://user@server:80"},
        {"user:secret@server/a", "user:***@server/a"},
        {"\"http:user:secret@server\"", "\"http:***@server\""},
        {"http:/u:p@a http:\\\\u:p@b", "http:/u:***@a http:\\\\u:***@b"},
        {"C:\\a@b:c 12:30 a@b /a:b@c?d:e@f", "C:\\a@b:c 12:30 a@b /a:b@c?d:e@f"},
        {"knows it as '\\\\u:p w@server\\share\\a:b@c'", "knows it as '\\\\u:***@server\\share\\a:b@c'"},
        {"\\\\u:p@server\\x", "\\\\u:***@server\\x"},
        {"a=//u:p@server/x \\u:p@x a\\\\b:c@d", "a=//u:***@server/x \\u:p@x a\\\\b:c@d"},
        {"://", "://"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(Util::Printable(text, "UTF-8"), shown);
    }
}

TEST(Indented_Lines, ShowOfManyTheFirst) {
    const std::vector<std::string> few(21, "a\nb");
    std::string all;
    for (const std::string& text : few) {
        all += "\n  " + Util::Printable(text);
    }
    EXPECT_EQ(Indented_Lines(few), all);
    std::vector<std::string> many(20, "x");
    const std::string first = Indented_Lines(many);
    many.insert(many.end(), 1000, "y");
    EXPECT_EQ(Indented_Lines(many), first + "\n  and 1000 more");
    EXPECT_EQ(Indented_Lines({}), "");
}

TEST(Terminal, HasTheWidthThatTheEnvironmentSaysUnlessItIsNotANumber) {
    const auto width = [](const char* columns) {
        Host::Set_Environment_Variable("COLUMNS", columns);
        return Terminal::Width();
    };
    EXPECT_EQ(width("72"), 72U);
    EXPECT_EQ(width("120"), 120U);
    EXPECT_EQ(width("0"), width("many"));
    EXPECT_NE(width("0"), 0U);
}

TEST(Terminal, AFileHasNeitherWidthNorColours) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(Terminal::Colours(file.get()));
    EXPECT_EQ(Host::Terminal_Width(file.get()), std::nullopt);
}

TEST(Columns, AreCharactersAndNotBytes) {
    EXPECT_EQ(Util::Columns_Of("e" + Umlauts), 4U);
    EXPECT_EQ(Util::Columns_Of(""), 0U);
    EXPECT_EQ(Util::Fit("\xC3\xA4", 3), "\xC3\xA4  ");
    EXPECT_EQ(Util::Fit("abcdefghij", 9), "abc...hij");
}

TEST(Shorten, CutsTheMiddleAndNeverACharacter) {
    for (const auto& [columns, shortened] :
         {std::pair{10U, "abcdefghij"}, {9U, "abc...hij"}, {8U, "ab...hij"}, {4U, "...j"}, {3U, "abc"}, {0U, ""}}) {
        EXPECT_EQ(Util::Shorten("abcdefghij", columns), shortened);
    }
    EXPECT_EQ(Util::Shorten(Umlauts + "\xC3\x84\xC3\x96\xC3\x9C", 5), "\xC3\xA4...\xC3\x9C");
    EXPECT_EQ(Util::Shorten(Umlauts, 2), "\xC3\xA4\xC3\xB6");
}

constexpr std::uint64_t second = 10000000;

TEST(Times, AreCountedFromTheYear1601) {
    EXPECT_EQ(Utc_Time_Text(116444736000000000), "1970-01-01T00:00:00Z");
    EXPECT_EQ(Utc_Time_Text(133485408009999999), "2024-01-01T00:00:00Z");
    EXPECT_EQ(Local_Time_Text(133485408000000000).size(), std::string("2024-01-01 00:00:00").size());
}

TEST(Times, ThatNoCalendarHoldsAreUnknown) {
    for (const std::uint64_t moment : {std::uint64_t{0}, std::uint64_t{116444736000000000 - 1},
                                       std::uint64_t{441481536000000000}, std::numeric_limits<std::uint64_t>::max()}) {
        EXPECT_EQ(Utc_Time_Text(moment), "") << moment;
        EXPECT_EQ(Local_Time_Text(moment), moment < 441481536000000000 ? "an unknown time" : "the year 3000 or later")
            << moment;
    }
    EXPECT_EQ(Utc_Time_Text(441481536000000000 - 1), "2999-12-31T23:59:59Z");
}

TEST(Times, DurationsHaveTheUnitThatFits) {
    EXPECT_EQ(Duration_Text(0, 0), "0 seconds");
    EXPECT_EQ(Duration_Text(second, 0), "0 seconds");
    EXPECT_EQ(Duration_Text(0, second), "1 second");
    EXPECT_EQ(Duration_Text(0, 119 * second), "119 seconds");
    EXPECT_EQ(Duration_Text(0, 120 * second), "2 minutes");
    EXPECT_EQ(Duration_Text(0, 7199 * second), "119 minutes");
    EXPECT_EQ(Duration_Text(0, 7200 * second), "2 hours");
    EXPECT_EQ(Duration_Text(0, 48 * 3600 * second), "2 days");
}

TEST(Times, SizesHaveTheUnitThatFits) {
    EXPECT_EQ(Size_Text(0), "0 B");
    EXPECT_EQ(Size_Text(999), "999 B");
    EXPECT_EQ(Size_Text(1000), "1.0 kB");
    EXPECT_EQ(Size_Text(999949), "999.9 kB");
    EXPECT_EQ(Size_Text(999950), "1.0 MB");
    EXPECT_EQ(Size_Text(3400000000), "3.4 GB");
}

TEST(Request_List, HoldsEachRequestOnceWithoutBlankLinesAndComments) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::tuple<std::string, std::vector<std::string>, std::size_t> cases[] = {
        {"", {}, 0},
        {"b\na\nb\nc\na\nb\n", {"b", "a", "c"}, 3},
        {"\n# a\n  \t\n   # b\nc # d\n", {"c # d"}, 0},
        {"a\r\nb\r\na\r\nc", {"a", "b", "c"}, 1},
        {mark + "a\n" + mark + "b\n", {"a", mark + "b"}, 0},
        {mark + "# a\n", {}, 0},
        {"  \\\\server\\share\\a file.xml  \n", {"\\\\server\\share\\a file.xml"}, 0},
    };
    for (const auto& [text, requests, repeated] : cases) {
        std::istringstream stream(text);
        const Request_List list = Read_Request_List(stream);
        EXPECT_EQ(list.requests, requests) << text;
        EXPECT_EQ(list.repeated, repeated) << text;
    }
}

} // namespace
} // namespace QEL::FrontEnd::Tool
