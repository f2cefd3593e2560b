// Runs the fenced blocks of a document that show sessions, as the document shows them. A block's
// info string says what it is:
//   vor                  a whole session: 'vorhost --check' runs it and it must pass
//   vor partial          a part of a session, on purpose: it must parse
//   transcript SESSION   what vorhost prints for SESSION (a path from the source tree): its
//                        lines must appear, one after another, in that transcript
//   sh, cpp, ...         other code, not run here
// A block without an info string fails: a session shown without one would go unchecked.
//
//   vorhost_doc_snippets VORHOST SOURCE_DIR WORK_DIR DOC...

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SessionParser.h"

namespace {

struct Block {
  int line;  // of the opening fence
  std::string info;
  std::string text;
};

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

std::vector<Block> FencedBlocks(const std::string& doc) {
  std::vector<Block> blocks;
  std::istringstream in(doc);
  std::string line;
  int number = 0;
  bool inside = false;
  Block block;
  std::size_t indent = 0;  // of the opening fence: a block in a list item is indented
  while (std::getline(in, line)) {
    ++number;
    std::size_t first = line.find_first_not_of(' ');
    bool fence = first != std::string::npos && line.compare(first, 3, "```") == 0;
    if (!inside) {
      if (!fence) continue;
      inside = true;
      indent = first;
      block = Block{number, line.substr(first + 3), ""};
      while (!block.info.empty() && block.info.back() == ' ') block.info.pop_back();
    } else if (fence && line.find_first_not_of('`', first) == std::string::npos) {
      inside = false;
      blocks.push_back(block);
    } else {
      std::size_t strip = std::min(indent, first == std::string::npos ? line.size() : first);
      block.text += line.substr(strip) + "\n";
    }
  }
  return blocks;
}

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// Runs vorhost with arguments, its output (both streams) into *out; gives its exit status.
int RunVorhost(const std::string& vorhost, const std::string& arguments, const std::string& work,
               std::string* out) {
  std::string file = work + "/run.out";
  std::string command = Quoted(vorhost) + " " + arguments + " >" + Quoted(file) + " 2>&1";
  int status = std::system(command.c_str());
  ReadFile(file, out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s VORHOST SOURCE_DIR WORK_DIR DOC...\n", argv[0]);
    return 2;
  }
  const std::string vorhost = argv[1];
  const std::string source = argv[2];
  const std::string work = argv[3];
  int failures = 0;
  int run = 0;
  for (int d = 4; d < argc; ++d) {
    const std::string doc = argv[d];
    std::string text;
    if (!ReadFile(source + "/" + doc, &text)) {
      std::fprintf(stderr, "%s: cannot read\n", doc.c_str());
      return 2;
    }
    for (const Block& block : FencedBlocks(text)) {
      const std::string where = doc + ":" + std::to_string(block.line);
      std::string problem;
      std::string output;
      if (block.info.empty()) {
        problem = "a fenced block without an info string (vor, vor partial, transcript SESSION, "
                  "sh...)";
      } else if (block.info == "vor") {
        std::string file = work + "/snippet.vor";
        std::ofstream(file, std::ios::binary) << block.text;
        int status = RunVorhost(vorhost, "--check " + Quoted(file), work, &output);
        if (status != 0) problem = "the session exits with " + std::to_string(status);
      } else if (block.info == "vor partial") {
        std::vector<SessionStatement> statements;
        int line = 0;
        int column = 0;
        std::string error;
        if (!SessionParser::ParseScript(block.text, &statements, &line, &error, &column))
          problem = "line " + std::to_string(line) + ":" + std::to_string(column) + ": " + error;
      } else if (block.info.compare(0, 11, "transcript ") == 0) {
        std::string session = block.info.substr(11);
        int status = RunVorhost(vorhost, Quoted(source + "/" + session), work, &output);
        if (status != 0) {
          problem = session + " exits with " + std::to_string(status);
        } else if (output.find(block.text) == std::string::npos) {
          problem = "the transcript of " + session + " does not hold these lines:\n" + block.text;
        }
      } else {
        continue;
      }
      ++run;
      if (problem.empty()) {
        std::printf("%s: ok (%s)\n", where.c_str(), block.info.c_str());
      } else {
        ++failures;
        std::printf("%s: FAILED: %s\n%s%s", where.c_str(), problem.c_str(), block.text.c_str(),
                    output.empty() ? "" : ("-- vorhost printed:\n" + output).c_str());
      }
    }
  }
  std::printf("%d snippets, %d failed\n", run, failures);
  return failures ? 1 : 0;
}
