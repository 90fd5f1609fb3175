// The folders of src/ as layers: every #include in src/ against the order that README.md's
// Layout section draws. The drawing is the order's one statement; this test holds the code to
// it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layers from the top down: each line of the drawing that starts with folders names one
// layer (two folders on one line would be one layer, side by side).
using Layers = std::vector<std::vector<std::string>>;

// "src/NAME" (or "src/NAME/INNER") as NAME (NAME/INNER), or empty.
std::string folderWord(const std::string& word) {
  if (word.rfind("src/", 0) != 0 || word.size() == 4) return "";
  const std::string name = word.substr(4);
  if (name.front() == '/' || name.back() == '/') return "";
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || c == '_' || c == '/')) return "";
  }
  return name;
}

// The drawing is the indented block of the Layout section; a line names folders when it starts
// with "src/NAME", and any more "src/NAME" words directly after it belong to the same layer.
Layers layersOf(const std::string& readme) {
  std::istringstream lines(readme);
  std::string line;
  bool inLayout = false;
  Layers layers;
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0) {
      inLayout = line == "## Layout";
      continue;
    }
    if (!inLayout || line.rfind("    ", 0) != 0) continue;
    std::istringstream words(line);
    std::string word;
    std::vector<std::string> layer;
    while (words >> word && !folderWord(word).empty()) layer.push_back(folderWord(word));
    if (!layer.empty()) layers.push_back(layer);
  }
  return layers;
}

// The folder of a directory under src/ ("host/run", "numeric/detail"): the drawn folder itself,
// or the drawn folder whose detail/ it is; empty when the drawing names neither.
struct Folder {
  std::string name;
  bool detail = false;
};

std::optional<Folder> folderOf(const Layers& layers, const std::string& directory) {
  const auto drawn = [&](const std::string& name) {
    for (const auto& layer : layers) {
      if (std::find(layer.begin(), layer.end(), name) != layer.end()) return true;
    }
    return false;
  };
  if (drawn(directory)) return Folder{directory, false};
  const std::string detail = "/detail";
  if (directory.size() > detail.size() &&
      directory.compare(directory.size() - detail.size(), detail.size(), detail) == 0) {
    const std::string owner = directory.substr(0, directory.size() - detail.size());
    if (drawn(owner)) return Folder{owner, true};
  }
  return std::nullopt;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::size_t depthOf(const Layers& layers, const std::string& name) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (std::find(layers[i].begin(), layers[i].end(), name) != layers[i].end()) return i;
  }
  return layers.size();
}

// What is wrong with a file of folder `from` including `path` ("drawing/circle.h"), or nothing.
std::string problemWith(const Layers& layers, const std::string& from, const std::string& path) {
  if (path.find('/') == std::string::npos) return "names no folder";
  const auto source = folderOf(layers, from);
  if (!source) return "comes from a folder that the drawing does not name";
  const auto target = folderOf(layers, directoryOf(path));
  if (!target) return "is in a folder that the drawing does not name";
  if (target->detail && target->name != source->name) return "is another module's detail";
  if (target->name == source->name) return "";
  const std::size_t fromDepth = depthOf(layers, source->name);
  const std::size_t toDepth = depthOf(layers, target->name);
  if (toDepth > fromDepth) return "";
  return toDepth == fromDepth ? "goes sideways" : "goes up";
}

struct Include {
  std::string file;  // relative to src/
  int line;
  std::string path;
  bool angled = false;  // #include <...>: a header of the system or of a library
};

// The path of a line's #include "..." or #include <...>, or nothing.
std::optional<Include> includeOn(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return std::nullopt;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return std::nullopt;
  const bool angled = line[at] == '<';
  const std::size_t end = line.find(angled ? '>' : '"', at + 1);
  if (end == std::string::npos) return std::nullopt;
  return Include{"", 0, line.substr(at + 1, end - at - 1), angled};
}

std::string quotedInclude(const std::string& line) {
  const auto include = includeOn(line);
  return include && !include->angled ? include->path : "";
}

// Every #include of every file under src/.
std::vector<Include> includesOfSources(const fs::path& src) {
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
      ++number;
      if (auto include = includeOn(text)) {
        include->file = fs::relative(entry.path(), src).generic_string();
        include->line = number;
        found.push_back(*include);
      }
    }
  }
  return found;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Headers of the real world that what the web page builds from must do without: POSIX's own,
// Linux's, SDL's, X's and the browser's (the C++ library's are everyone's).
bool worldHeader(const std::string& path) {
  for (const char* prefix : {"sys/", "linux/", "arpa/", "netinet/", "SDL", "X11/", "emscripten"}) {
    if (path.rfind(prefix, 0) == 0) return true;
  }
  for (const char* name : {"unistd.h", "fcntl.h", "poll.h", "signal.h", "termios.h", "pthread.h",
                           "dlfcn.h", "dirent.h", "spawn.h", "pwd.h", "sched.h", "semaphore.h"}) {
    if (path == name) return true;
  }
  return false;
}

// The host folder a CMakeLists.txt of src/host makes its library for, and the host libraries
// it links: smear_host_library(FOLDER smear_host_OTHER ... outside libraries).
struct HostLibrary {
  std::string folder;
  std::vector<std::string> linked;  // folders, as "host/NAME"
};

std::optional<HostLibrary> hostLibraryIn(const std::string& cmake) {
  const std::string opening = "smear_host_library(";
  // The call, not the function's definition.
  std::size_t at = 0;
  while ((at = cmake.find(opening, at)) != std::string::npos) {
    if (at < 9 || cmake.compare(at - 9, 9, "function(") != 0) break;
    at += opening.size();
  }
  if (at == std::string::npos) return std::nullopt;
  std::istringstream words(
      cmake.substr(at + opening.size(), cmake.find(')', at) - at - opening.size()));
  HostLibrary library;
  std::string word;
  if (!(words >> word)) return std::nullopt;
  library.folder = "host/" + word;
  while (words >> word) {
    if (word.rfind("smear_host_", 0) == 0) library.linked.push_back("host/" + word.substr(11));
  }
  return library;
}

TEST(Layers, TheRulesAgainstASmallDrawing) {
  const Layers layers = layersOf(
      "# x\n\n## Layout\n\nText.\n\n"
      "    src/top       the top\n"
      "       |          more about src/top\n"
      "    src/top/a src/top/b   inner folders, side by side\n"
      "    src/top/under\n"
      "    src/left src/right   side by side\n"
      "    src/ground    the bottom\n\n"
      "## Later\n\n    src/elsewhere   not the layout\n");
  ASSERT_EQ(layers,
            (Layers{{"top"}, {"top/a", "top/b"}, {"top/under"}, {"left", "right"}, {"ground"}}));
  const struct {
    const char* from;
    const char* path;
    const char* problem;
  } cases[] = {
      {"top", "left/a.h", ""},
      {"top", "ground/a.h", ""},
      {"top", "top/a/x.h", ""},
      {"top/a", "top/under/x.h", ""},
      {"top/a", "left/x.h", ""},
      {"top/a", "top/a/x.h", ""},
      {"left", "left/a.h", ""},
      {"left", "left/detail/a.h", ""},
      {"left/detail", "left/a.h", ""},
      {"left/detail", "right/a.h", "goes sideways"},
      {"left", "ground/a.h", ""},
      {"ground", "top/a.h", "goes up"},
      {"ground", "left/a.h", "goes up"},
      {"top/under", "top/a/x.h", "goes up"},
      {"left", "top/under/x.h", "goes up"},
      {"top/under", "top/x.h", "goes up"},
      {"left", "right/a.h", "goes sideways"},
      {"top/a", "top/b/x.h", "goes sideways"},
      {"top", "ground/detail/a.h", "is another module's detail"},
      {"top", "elsewhere/a.h", "is in a folder that the drawing does not name"},
      {"top", "top/elsewhere/a.h", "is in a folder that the drawing does not name"},
      {"elsewhere", "ground/a.h", "comes from a folder that the drawing does not name"},
      {"top", "a.h", "names no folder"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(problemWith(layers, c.from, c.path), c.problem) << c.from << " -> " << c.path;
  }
}

TEST(Layers, IncludeLinesAreFoundInEveryForm) {
  const struct {
    const char* line;
    const char* path;
  } cases[] = {
      {"#include \"drawing/circle.h\"", "drawing/circle.h"},
      {"  #  include \"numeric/single.h\"  // why", "numeric/single.h"},
      {"#include <vector>", ""},
      {"// #include \"program/startup.h\"", ""},
      {"#pragma once", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(quotedInclude(c.line), c.path) << c.line;
  const auto angled = includeOn("#include <sys/stat.h>");
  ASSERT_TRUE(angled);
  EXPECT_TRUE(angled->angled);
  EXPECT_EQ(angled->path, "sys/stat.h");
}

TEST(Layers, EveryIncludeInSrcFollowsTheReadmesDrawing) {
  const fs::path root = SMEAR_SOURCE_DIR;
  const Layers layers = layersOf(readFile(root / "README.md"));
  ASSERT_FALSE(layers.empty()) << "README.md's Layout section draws no layers";

  // The drawing and the folders that hold code agree: each is drawn, or is a drawn folder's
  // detail/, and each drawn folder is there.
  std::set<std::string> drawn, folders;
  for (const auto& layer : layers) drawn.insert(layer.begin(), layer.end());
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    const std::string directory =
        fs::relative(entry.path().parent_path(), root / "src").generic_string();
    const auto folder = folderOf(layers, directory);
    folders.insert(folder ? folder->name : directory);
  }
  EXPECT_EQ(drawn, folders) << "README.md's Layout section and the folders of src/ differ";

  std::vector<std::string> problems;
  for (const Include& include : includesOfSources(root / "src")) {
    const std::string from = directoryOf(include.file);
    std::string problem;
    if (!include.angled) {
      problem = problemWith(layers, from, include.path);
    } else if (from == "host/shared" && worldHeader(include.path)) {
      problem = "is a header of the real world, which src/host/shared does without";
    }
    if (!problem.empty()) {
      problems.push_back("src/" + include.file + ":" + std::to_string(include.line) + ": " +
                         (include.angled ? "<" : "\"") + include.path +
                         (include.angled ? ">" : "\"") + " " + problem);
    }
  }
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}

TEST(Layers, TheLibrariesLinkInTheDrawingsOrder) {
  // CMakeLists.txt names the system's libraries from the bottom up.
  const fs::path root = SMEAR_SOURCE_DIR;
  const std::string cmake = readFile(root / "CMakeLists.txt");
  const std::string opening = "set(SMEAR_LAYERS ";
  const auto at = cmake.find(opening);
  ASSERT_NE(at, std::string::npos) << "CMakeLists.txt names no SMEAR_LAYERS";
  std::istringstream names(
      cmake.substr(at + opening.size(), cmake.find(')', at) - at - opening.size()));
  std::vector<std::string> linked;
  for (std::string name; names >> name;) linked.insert(linked.begin(), name);

  const Layers layers = layersOf(readFile(root / "README.md"));
  std::vector<std::string> drawn;
  for (const auto& layer : layers) {
    for (const std::string& name : layer) {
      if (name != "host" && name.rfind("host/", 0) != 0) drawn.push_back(name);
    }
  }
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(linked, drawn);

  // Each folder of src/host makes its own library, and links only those below it.
  std::set<std::string> made;
  for (const auto& entry : fs::directory_iterator(root / "src/host")) {
    if (!entry.is_directory()) continue;
    const std::string folder = "host/" + entry.path().filename().string();
    const auto library = hostLibraryIn(readFile(entry.path() / "CMakeLists.txt"));
    ASSERT_TRUE(library) << "src/" << folder << "/CMakeLists.txt makes no smear_host_library";
    EXPECT_EQ(library->folder, folder);
    made.insert(library->folder);
    for (const std::string& below : library->linked) {
      EXPECT_EQ(problemWith(layers, folder, below + "/any.h"), "")
          << "src/" << folder << "/CMakeLists.txt links smear_host_" << below.substr(5);
    }
  }
  std::set<std::string> drawnInHost;
  for (const auto& layer : layers) {
    for (const std::string& name : layer) {
      if (name.rfind("host/", 0) == 0) drawnInHost.insert(name);
    }
  }
  EXPECT_EQ(made, drawnInHost);
}

}  // namespace
