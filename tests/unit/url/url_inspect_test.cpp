// Runs the url-inspect tool on a few lines and checks its whole output.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// Deleter that makes unique_ptr close the pipe with pclose, which also waits for the tool to exit,
// on every return from run_inspect.
struct PipeCloser {
  void operator()(FILE* f) const { pclose(f); }
};

// Writes the input to a temporary file, runs the tool with that file as standard input, and
// returns everything it printed. If popen fails, the output is empty.
std::string run_inspect(const std::string& input) {
  // The random seed and the argument's address keep this file name apart from other runs and
  // calls.
  const auto path =
      std::filesystem::temp_directory_path() /
      ("url-inspect-input-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       "-" + std::to_string(reinterpret_cast<uintptr_t>(&input)));
  {
    // The inner scope closes the stream, so the bytes are flushed before the tool reads the file.
    std::ofstream file(path, std::ios::binary);
    file << input;
  }
  const std::string command = std::string("'") + URL_INSPECT + "' < '" + path.string() + "'";
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  std::string output;
  if (pipe) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) output.append(buf, n);
  }
  // The file is removed once reading ends, whatever the tool did.
  std::filesystem::remove(path);
  return output;
}

TEST(UrlInspectTest, PrintsOneJsonObjectPerLine) {
  // Each line is an input, optionally followed by a TAB and a base. A line whose input or base
  // fails gives {"failure":true}.
  const std::string input =
      "https://User@EXAMPLE.com:443/a/../b?q=1#f\n"
      "../c?x\thttps://h:8080/a/b\n"
      "not a url\n"
      "x\tnot a base\n"
      "https://h/\xFF\r\n"
      "sc:a\"b\\c\t\n"
      "https://last.example";  // no final newline
  // The CRLF line still yields a plain path, and the last line, which has no newline, still gets
  // its object followed by a newline.
  const std::string expected =
      R"({"href":"https://User@example.com/b?q=1#f","origin":"https://example.com","protocol":"https:","username":"User","password":"","host":"example.com","hostname":"example.com","port":"","pathname":"/b","search":"?q=1","hash":"#f"})"
      "\n"
      R"({"href":"https://h:8080/c?x","origin":"https://h:8080","protocol":"https:","username":"","password":"","host":"h:8080","hostname":"h","port":"8080","pathname":"/c","search":"?x","hash":""})"
      "\n"
      R"({"failure":true})"
      "\n"
      R"({"failure":true})"
      "\n"
      R"({"href":"https://h/%EF%BF%BD","origin":"https://h","protocol":"https:","username":"","password":"","host":"h","hostname":"h","port":"","pathname":"/%EF%BF%BD","search":"","hash":""})"
      "\n"
      // An empty base after the TAB does not parse.
      R"({"failure":true})"
      "\n"
      R"({"href":"https://last.example/","origin":"https://last.example","protocol":"https:","username":"","password":"","host":"last.example","hostname":"last.example","port":"","pathname":"/","search":"","hash":""})"
      "\n";
  EXPECT_EQ(run_inspect(input), expected);
}

TEST(UrlInspectTest, EscapesJsonAndKeepsItValid) {
  const std::string output = run_inspect("sc:a\"b\\c\x7F\n");
  // Only the href is compared here: the text before the first comma, which this href value does
  // not contain.
  EXPECT_EQ(output.substr(0, output.find(',')), R"({"href":"sc:a\"b\\c%7F")");
  // With exceptions off, malformed JSON comes back as a discarded value instead of throwing.
  const auto parsed = nlohmann::json::parse(output, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << output;
  EXPECT_EQ(parsed["pathname"], "a\"b\\c%7F");
}

}  // namespace
