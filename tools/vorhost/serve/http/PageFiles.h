#ifndef PageFiles_h
#define PageFiles_h

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

class ServedContent;

// The page's files, read from its folder once at start and served from memory: nothing on the
// disk is looked at per request, so no request can reach beyond what was read. Read only after
// Load; any thread may Find.
class PageFiles {
 public:
  // A page is a few files; a folder far larger is not one.
  static constexpr std::size_t MaxFiles = 10000;
  static constexpr std::size_t MaxBytes = 256u << 20;

  // Reads every file below folder, each with its gzip form made now. A symbolic link is
  // followed only when what it names lies in the folder too; names beginning with '.' and what
  // is not a file or a folder are left out. False with *error when the folder or a file in it
  // cannot be read, or it holds more than MaxFiles files or MaxBytes bytes.
  bool Load(const std::string& folder, std::string* error);
  // The file at a request's path ("/app/main.js"; "/" and "/app/" their index.html); null for
  // none.
  std::shared_ptr<const ServedContent> Find(const std::string& requestPath) const;
  std::size_t Count() const { return _files.size(); }
  // The media type of a file by its name's ending.
  static std::string TypeOf(const std::string& fileName);

 private:
  bool LoadFolder(const std::string& folder, const std::string& prefix, std::string* error);
  bool Inside(const std::string& realPath) const;

  std::string _root;                               // the folder's real path
  std::set<std::pair<dev_t, ino_t>> _seenFolders;  // each read once, whatever links to it
  std::map<std::string, std::shared_ptr<const ServedContent>> _files;  // by request path
  std::size_t _bytes = 0;
};

#endif
