/*
 * Splits session text into words and matches them against the grammar of the line's first word,
 * giving a SessionStatement or an error with its column. ParseScript cuts a script into lines for
 * ParseLine, which fills in the line, column and printable source, then hands the words to
 * ParseWords. That chooses the verb and its parser, and both consume words through the same
 * SessionWordCursor, so the order of the Take calls is the grammar. A false return ends the line
 * at its first mistake. Names are checked for form, not looked up: whether an object or command
 * exists is not decided here. The constant verb table serves help and the unknown-verb message.
 */
#include "SessionParser.h"

#include <cstddef>
#include <string>

#include "SessionWordCursor.h"
#include "SessionWords.h"

namespace {

// Both members point to string literals, so VerbName, VerbSynopsis and SynopsisOf can hand the
// pointers out without anyone owning or freeing them.
struct VerbEntry {
  const char* name;
  const char* synopsis;
};

// The order of help; each synopsis is the verb's whole syntax, then what it does, from column 32.
const VerbEntry kVerbs[] = {
    {"type", "type NAME [core VALUE]          declare a PLM type, core (with its value) or not"},
    {"object",
     "object NAME [desc TYPE [no-id] [no-type]] [tree] [impl]\n"
     "                                declare an object: a descriptor of TYPE (identifier or\n"
     "                                type unreadable), a tree node, an implementation object"},
    {"path", "path NAME OBJECT/OBJECT/...     declare a path from the root to the leaf"},
    {"editor", "editor NAME [default COMMAND]   open an editor, make it current"},
    {"switch", "switch EDITOR                   make an open editor current"},
    {"default", "default COMMAND|none            set the current editor's default command"},
    {"start",
     "start COMMAND [TEXT...]         create a command by its name and run it; TEXT goes to\n"
     "                                its factory as its argument"},
    {"pick", "pick PATH [add]                 offer a pick to the focused command"},
    {"select",
     "select PATH... | select add PATH... | select clear\n"
     "                                replace, add to or clear the selection"},
    {"cancel",
     "cancel [COMMAND]                cancel the focused command, or the newest of a name"},
    {"close",
     "close panel | close editor [EDITOR]\n"
     "                                close the panel opened last, or an editor"},
    {"import",
     "import FILE [as NAME]           import a STEP file's products; its paths read\n"
     "                                NAME:Root/Occurrence/..., see 'tree NAME'"},
    {"tree",
     "tree NAME [--paths]             list an import's rows: path name, core type, 3D pick;\n"
     "                                with --paths every path whole, one a line"},
    {"unimport", "unimport NAME                   release an import's objects and paths"},
    {"load",
     "load MODULE                     load a module: a path (from the script's folder), or a\n"
     "                                name beside vorhost; a file loaded already loads once"},
    {"unload", "unload MODULE                   unload a module"},
    {"reload",
     "reload                          (vorhost serve) load the modules of --module anew and\n"
     "                                replay the session on them, saying what differs"},
    {"mark", "mark                            restart the live count and the event window"},
    {"fail",
     "fail NTH | fail from NTH | fail off\n"
     "                                make the NTH next allocation fail, or all from it, or none"},
    {"echo", "echo TEXT...                    print a line in the transcript"},
    {"expect",
     "expect focus|default|editor NAME|none    expect commands none|COUNT|COMMAND...\n"
     "expect selection COUNT [PATH...]         expect live|faults COUNT\n"
     "expect [no] registered COMMAND\n"
     "expect [no] report TEXT...               expect [no] event KIND [TEXT...]\n"
     "                                check the state; with --check the first miss ends the run"},
    {"help", "help [VERB]                     list the verbs, or show one"},
    {"quit", "quit                            end the session"},
};
// Follows the table by itself, but ParseWords compares verbs in its own chain of tests: a verb
// added to the table alone is listed by help and still refused as unknown.
const int kVerbCount = static_cast<int>(sizeof(kVerbs) / sizeof(kVerbs[0]));

// "type Bolt core 7" gives name Bolt, core true and value 7; "type Bolt" leaves core unset.
// Another word after the name is not taken by TakeWord, so the line is not at its end and fails.
bool ParseType(SessionWordCursor& c, SessionStatement* s) {
  if (!c.TakeName("a type name", &s->name)) return false;
  if (c.TakeWord("core")) {
    s->core = true;
    if (!c.TakeNumber("the core type's value (a number)", &s->value)) return false;
  }
  return c.AtEnd() || c.Fail("'core VALUE' or end of line");
}

bool ParseObject(SessionWordCursor& c, SessionStatement* s) {
  if (!c.TakeName("an object name", &s->name)) return false;
  // Facets may come in any order, apart from no-id and no-type, which qualify a descriptor and so
  // must follow desc. Repeating tree or impl just sets the same flag again.
  while (!c.AtEnd()) {
    if (c.TakeWord("desc")) {
      // A second desc would overwrite the first type without a word, so it is refused before its
      // type is read.
      if (s->descriptor) return c.Say("expected one 'desc TYPE' only, found a second");
      s->descriptor = true;
      if (!c.TakeName("the descriptor's type name", &s->descriptorType)) return false;
    } else if (c.TakeWord("no-id")) {
      if (!s->descriptor) return c.Say("expected 'desc TYPE' before 'no-id'");
      s->identifierUnreadable = true;
    } else if (c.TakeWord("no-type")) {
      if (!s->descriptor) return c.Say("expected 'desc TYPE' before 'no-type'");
      s->typeUnreadable = true;
    } else if (c.TakeWord("tree")) {
      s->treeNode = true;
    } else if (c.TakeWord("impl")) {
      s->implementation = true;
    } else {
      return c.Fail("desc TYPE, no-id, no-type, tree, impl or end of line");
    }
  }
  return true;
}

// Takes the whole path as one word, then cuts it at the slashes: "path P Root/Arm/Bolt" gives name
// P and names Root, Arm, Bolt, in that order, root first.
bool ParsePath(SessionWordCursor& c, SessionStatement* s) {
  if (!c.TakeName("a path name", &s->name)) return false;
  std::string spelled;
  if (!c.TakeAny("the objects from root to leaf, as Root/Child/Leaf", &spelled)) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = spelled.find('/', start);
    // Without a further slash the count passed to substr is npos, which takes the rest of the word
    // as the last part.
    std::string part = spelled.substr(start, slash == std::string::npos ? slash : slash - start);
    if (!SessionWords::IsName(part)) {
      return c.Say("expected object names separated by '/', found '" +
                   SessionWords::Shown(spelled) + "'");
    }
    s->names.push_back(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return c.End();
}

bool ParseEditor(SessionWordCursor& c, SessionStatement* s) {
  if (!c.TakeName("an editor name", &s->name)) return false;
  if (c.TakeWord("default")) {
    if (!c.TakeName("the default command's name", &s->defaultCommand)) return false;
  }
  return c.AtEnd() || c.Fail("'default COMMAND' or end of line");
}

// A path of an imported model: NAME:Segment/Segment/..., the segments made of letters, digits,
// '_', '-' and '.'.
bool IsImportPath(const std::string& word) {
  // "gear:Root/Bolt.1" has its colon at 4: "gear" must be a name, then "Root" and "Bolt.1" are
  // checked as segments. A second colon is refused by the character test below, as ':' is not in
  // its list.
  const std::size_t colon = word.find(':');
  if (colon == std::string::npos || !SessionWords::IsName(word.substr(0, colon))) return false;
  // May equal the word's length, as for "gear:". substr accepts that position and returns an empty
  // part, which is refused; a trailing or doubled slash ends the same way.
  std::size_t start = colon + 1;
  while (true) {
    std::size_t slash = word.find('/', start);
    const std::string part = word.substr(start, slash == std::string::npos ? slash : slash - start);
    if (part.empty()) return false;
    for (char ch : part) {
      // Compares with ASCII ranges instead of calling isalnum, so the answer does not depend on
      // the locale and bytes outside ASCII are refused.
      const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                      (ch >= '0' && ch <= '9') || ch == '_' || ch == '-' || ch == '.';
      if (!ok) return false;
    }
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// A declared path's name, or a path of an imported model.
bool TakePath(SessionWordCursor& c, const std::string& what, std::string* out) {
  // Peek needs a word to look at, hence the AtEnd test first. A word that is not a well-formed
  // import path goes on to TakeName, whose message mentions both forms.
  if (!c.AtEnd() && IsImportPath(c.Peek())) return c.TakeAny(what, out);
  return c.TakeName(what + " (or NAME:Root/... of an import)", out);
}

bool ParseImport(SessionWordCursor& c, SessionStatement* s) {
  if (!c.TakeAny("a STEP file", &s->file)) return false;
  // Fails only when "as" is there and no name follows it. Without "as" the name stays unset, which
  // SessionImports::Import takes as a request for the file's stem.
  if (c.TakeWord("as") && !c.TakeName("a name for the import", &s->name)) return false;
  return c.AtEnd() || c.Fail("'as NAME' or end of line");
}

// ParseWords has already set the verb to Select; this changes it to SelectClear or SelectAdd when
// the next word says so. Those two words are tested before paths, so "select clear" clears and
// never means a path called clear. Later in the line they have no special meaning and are read as
// path names.
bool ParseSelect(SessionWordCursor& c, SessionStatement* s) {
  if (c.TakeWord("clear")) {
    s->verb = SessionVerb::SelectClear;
    return c.End();
  }
  if (c.TakeWord("add")) s->verb = SessionVerb::SelectAdd;
  std::string path;
  // The first path is taken outside the loop because one is required: "select" or "select add"
  // alone is an error, not an empty selection.
  if (!TakePath(c, "a path name (or 'add' or 'clear')", &path)) return false;
  s->names.push_back(path);
  while (!c.AtEnd()) {
    if (!TakePath(c, "a path name", &path)) return false;
    s->names.push_back(path);
  }
  return true;
}

// Sets the verb itself, since "close" alone does not say which statement it is; ParseWords
// therefore assigns none before the call.
bool ParseClose(SessionWordCursor& c, SessionStatement* s) {
  if (c.TakeWord("panel")) {
    s->verb = SessionVerb::ClosePanel;
    return c.End();
  }
  if (c.TakeWord("editor")) {
    s->verb = SessionVerb::CloseEditor;
    // The editor's name is optional, so it is asked for only when a word is left; End then refuses
    // whatever follows it.
    if (!c.AtEnd() && !c.TakeName("an editor name", &s->name)) return false;
    return c.End();
  }
  return c.Fail("'panel' or 'editor'");
}

// NAME|none for focus, default and editor.
bool ParseNameOrNone(SessionWordCursor& c, SessionStatement* s, const std::string& what) {
  // Tested before the name, so the word none always means the flag and cannot name a command or an
  // editor here.
  if (c.TakeWord("none")) {
    s->none = true;
    return c.End();
  }
  return c.TakeName(what + " or 'none'", &s->name) && c.End();
}

bool ParseExpect(SessionWordCursor& c, SessionStatement* s) {
  // Negation is read before the kind, as it narrows the choice to report, event and registered:
  // "expect no focus" is refused here instead of reaching the focus branch with negated set.
  s->negated = c.TakeWord("no");
  std::string what;
  if (s->negated) {
    if (!c.TakeName("'report', 'event' or 'registered' after 'expect no'", &what)) return false;
    if (what != "report" && what != "event" && what != "registered") {
      return c.Say("expected 'report', 'event' or 'registered' after 'expect no', found '" + what +
                   "'");
    }
  } else if (!c.TakeName("what to expect: focus, default, editor, commands, selection, live, "
                         "faults, report, event or registered",
                         &what)) {
    return false;
  }
  if (what == "focus") {
    s->expectation = SessionExpectation::Focus;
    return ParseNameOrNone(c, s, "a command name");
  }
  if (what == "default") {
    s->expectation = SessionExpectation::Default;
    return ParseNameOrNone(c, s, "a command name");
  }
  if (what == "editor") {
    s->expectation = SessionExpectation::Editor;
    return ParseNameOrNone(c, s, "an editor name");
  }
  if (what == "commands") {
    s->expectation = SessionExpectation::Commands;
    if (c.TakeWord("none")) {
      s->none = true;
      return c.End();
    }
    // The form of the first word chooses between a count and a list: "expect commands 2" sets
    // counted and count 2, while "expect commands A B" leaves counted unset and fills names.
    if (!c.AtEnd() && SessionWords::IsNumber(c.Peek())) {
      s->counted = true;
      return c.TakeNumber("a count", &s->count) && c.End();
    }
    std::string name;
    if (!c.TakeName("'none', a count or the names of the commands alive", &name)) return false;
    s->names.push_back(name);
    while (!c.AtEnd()) {
      if (!c.TakeName("a command name", &name)) return false;
      s->names.push_back(name);
    }
    return true;
  }
  if (what == "selection") {
    // A count, then optionally the paths selected (in any order): the selection is those.
    s->expectation = SessionExpectation::Selection;
    s->counted = true;
    if (!c.TakeNumber("a count", &s->count)) return false;
    std::string name;
    while (!c.AtEnd()) {
      // The names select and pick take: declared paths and the paths of imports alike.
      if (!TakePath(c, "a path name", &name)) return false;
      s->names.push_back(name);
    }
    // Names are optional, but once given they must agree with the count: "expect selection 2 A"
    // fails with "expected 2 path names after the count, found 1", while "expect selection 2"
    // checks the number alone. The cast keeps the comparison signed.
    if (!s->names.empty() && static_cast<long>(s->names.size()) != s->count)
      return c.Say("expected " + std::to_string(s->count) + " path names after the count, found " +
                   std::to_string(s->names.size()));
    return true;
  }
  if (what == "live" || what == "faults") {
    s->expectation = what == "live" ? SessionExpectation::Live : SessionExpectation::Faults;
    s->counted = true;
    return c.TakeNumber("a count", &s->count) && c.End();
  }
  if (what == "report") {
    s->expectation = SessionExpectation::Report;
    return c.TakeText("the text the report contains", &s->text);
  }
  if (what == "event") {
    s->expectation = SessionExpectation::Event;
    if (!c.TakeName("an event kind, such as command-created", &s->eventKind)) return false;
    // The text is optional for an event, unlike for a report, so TakeText runs only when words are
    // left.
    if (!c.AtEnd()) return c.TakeText("text", &s->text);
    return true;
  }
  if (what == "registered") {
    s->expectation = SessionExpectation::Registered;
    return c.TakeName("a command name", &s->name) && c.End();
  }
  return c.Say(
      "expected focus, default, editor, commands, selection, live, faults, report, event "
      "or registered after 'expect', found '" +
      what + "'");
}

// Needs at least one word, with columns holding the position of each; ParseLine ensures this by
// returning Blank first. column must not be null, as it is written before the verb is looked at.
bool ParseWords(const std::vector<std::string>& words, const std::vector<int>& columns,
                int endColumn, SessionStatement* s, std::string* error, int* column) {
  SessionWordCursor c(words, error, &columns, endColumn, column);
  // A message that names no word of its own is about the verb.
  *column = columns[0];
  const std::string& verb = words[0];
  // The comma operator assigns the verb first, then returns what the verb's parser returns. The
  // order matters where that parser refines the verb, as ParseSelect does.
  if (verb == "type") return s->verb = SessionVerb::Type, ParseType(c, s);
  if (verb == "object") return s->verb = SessionVerb::Object, ParseObject(c, s);
  if (verb == "path") return s->verb = SessionVerb::Path, ParsePath(c, s);
  if (verb == "editor") return s->verb = SessionVerb::Editor, ParseEditor(c, s);
  if (verb == "switch") {
    s->verb = SessionVerb::Switch;
    return c.TakeName("an editor name", &s->name) && c.End();
  }
  if (verb == "default") {
    s->verb = SessionVerb::Default;
    if (c.TakeWord("none")) return s->none = true, c.End();
    return c.TakeName("a command name or 'none'", &s->name) && c.End();
  }
  if (verb == "start") {
    s->verb = SessionVerb::Start;
    if (!c.TakeName("a command name", &s->name)) return false;
    // Records whether an argument was given at all, apart from its text, so that the statement can
    // tell "start Cmd" from a command started with text.
    s->argument = !c.AtEnd();
    return !s->argument || c.TakeText("the command's argument", &s->text);
  }
  if (verb == "pick") {
    s->verb = SessionVerb::Pick;
    if (!TakePath(c, "a path name", &s->name)) return false;
    s->add = c.TakeWord("add");
    return c.AtEnd() || c.Fail("'add' or end of line");
  }
  if (verb == "select") return s->verb = SessionVerb::Select, ParseSelect(c, s);
  if (verb == "cancel") {
    s->verb = SessionVerb::Cancel;
    if (!c.AtEnd() && !c.TakeName("a command name", &s->name)) return false;
    return c.End();
  }
  if (verb == "close") return ParseClose(c, s);
  if (verb == "load" || verb == "unload") {
    s->verb = verb == "load" ? SessionVerb::Load : SessionVerb::Unload;
    return c.TakeAny("a module: a path, or a name such as VORImmZEPGenCmd", &s->name) && c.End();
  }
  if (verb == "import") return s->verb = SessionVerb::Import, ParseImport(c, s);
  if (verb == "tree" || verb == "unimport") {
    s->verb = verb == "tree" ? SessionVerb::Tree : SessionVerb::Unimport;
    if (!c.TakeName("an import's name", &s->name)) return false;
    // The option is looked for only after tree; "unimport gear --paths" leaves the word unread and
    // fails on the next line.
    if (verb == "tree") s->wholePaths = c.TakeWord("--paths");
    return c.AtEnd() || c.Fail(verb == "tree" ? "'--paths' or end of line" : "end of line");
  }
  if (verb == "mark") return s->verb = SessionVerb::Mark, c.End();
  if (verb == "reload") return s->verb = SessionVerb::Reload, c.End();
  if (verb == "fail") {
    s->verb = SessionVerb::Fail;
    // Returns before a number is asked for, so "fail off" leaves from and value as the new
    // statement had them.
    if (c.TakeWord("off")) return c.End();
    s->from = c.TakeWord("from");
    if (!c.TakeNumber(s->from ? "which allocation (1: the next)"
                              : "which allocation (1: the next), 'from' or 'off'",
                      &s->value))
      return false;
    // Allocations count from 1, the next one: "fail 3" gives value 3, "fail from 3" also sets
    // from, and "fail 0" is refused.
    if (s->value < 1)
      return c.Say("expected an allocation number of 1 or more, found " + std::to_string(s->value));
    return c.End();
  }
  if (verb == "echo") {
    s->verb = SessionVerb::Echo;
    if (!c.AtEnd()) c.TakeText("text", &s->text);
    return true;
  }
  if (verb == "expect") return s->verb = SessionVerb::Expect, ParseExpect(c, s);
  if (verb == "help") {
    s->verb = SessionVerb::Help;
    // Any well-formed name is accepted, not just a listed verb; SynopsisOf returns null for one
    // that the table lacks.
    if (!c.AtEnd() && !c.TakeName("a verb", &s->name)) return false;
    return c.End();
  }
  if (verb == "quit") return s->verb = SessionVerb::Quit, c.End();
  *error = "expected a verb (";
  // Lists the verbs in the table's order. The column still points at the first word, set at the
  // top of this function.
  for (int i = 0; i < kVerbCount; ++i) *error += std::string(i ? ", " : "") + kVerbs[i].name;
  *error += "), found '" + SessionWords::Shown(verb) + "'";
  return false;
}

}  // namespace

SessionParser::Outcome SessionParser::ParseLine(const std::string& text, int line,
                                                SessionStatement* statement, std::string* error,
                                                int* column) {
  std::vector<int> columns;
  // Blank is returned before *statement is touched; from there on it is reset, so nothing of an
  // earlier line survives in it.
  std::vector<std::string> words = SessionWords::Split(text, &columns);
  if (words.empty()) return Blank;
  *statement = SessionStatement();
  statement->line = line;
  statement->column = columns[0];
  // The source without its comment, for the transcript, in printable ASCII.
  std::size_t comment = std::string::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '#' inside a word is kept: in "echo a#1 # note" the one at index 6 follows 'a' and stays,
    // the one at index 9 follows a space and starts the comment, leaving "echo a#1".
    if (text[i] == '#' && (i == 0 || SessionWords::IsSpace(text[i - 1]))) {
      comment = i;
      break;
    }
  }
  std::string source = text.substr(0, comment);
  while (!source.empty() && SessionWords::IsSpace(source.back())) source.pop_back();
  std::size_t first = 0;
  while (first < source.size() && SessionWords::IsSpace(source[first])) ++first;
  // Replaces byte for byte, so the length stays that of the trimmed text and the end column below
  // holds: "  mark" has first 2 and 4 characters, giving column 7. A character of several bytes
  // outside ASCII becomes as many question marks.
  for (std::size_t i = first; i < source.size(); ++i) {
    char ch = source[i];
    statement->source += SessionWords::IsSpace(ch) ? ' ' : (ch >= 0x20 && ch < 0x7f) ? ch : '?';
  }
  // Past the end of the line without its comment, where "found end of line" points.
  int endColumn = static_cast<int>(first + statement->source.size()) + 1;
  // Gives ParseWords somewhere to write when the caller wants no column.
  int ignored = 0;
  return ParseWords(words, columns, endColumn, statement, error, column ? column : &ignored)
             ? Parsed
             : Failed;
}

bool SessionParser::ParseScript(const std::string& script,
                                std::vector<SessionStatement>* statements, int* errorLine,
                                std::string* error, int* errorColumn) {
  int line = 0;
  std::size_t start = 0;
  // A line break at the very end of the script starts no further line, and an empty script
  // succeeds with no statements.
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    // Counts blank and comment lines too, so numbers match the text. SessionRunner::RunScript
    // splits and counts the same way when it parses again to run; a change here must be made there
    // as well.
    ++line;
    SessionStatement statement;
    Outcome outcome =
        ParseLine(script.substr(start, end - start), line, &statement, error, errorColumn);
    if (outcome == Failed) {
      *errorLine = line;
      return false;
    }
    // Blank lines add nothing. RunScript passes null to check a script without storing its
    // statements.
    if (outcome == Parsed && statements) statements->push_back(statement);
    start = end + 1;
  }
  return true;
}

int SessionParser::VerbCount() {
  return kVerbCount;
}

// Indexes run from 0 to VerbCount() - 1; outside that range the result is null, as it is for
// VerbSynopsis.
const char* SessionParser::VerbName(int index) {
  return index >= 0 && index < kVerbCount ? kVerbs[index].name : nullptr;
}

const char* SessionParser::VerbSynopsis(int index) {
  return index >= 0 && index < kVerbCount ? kVerbs[index].synopsis : nullptr;
}

const char* SessionParser::SynopsisOf(const std::string& verb) {
  // Compares the characters, not the pointers, and needs the verb's exact spelling, case included.
  for (const VerbEntry& entry : kVerbs)
    if (verb == entry.name) return entry.synopsis;
  return nullptr;
}
