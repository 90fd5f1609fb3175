// The folders of src/ as layers: every #include in src/ against the order that README.md's
// Layout section draws. The drawing is the order's one statement; this test holds the code to
// it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layers from the top down: each line of the drawing that starts with folders names one
// layer (two folders on one line would be one layer, side by side).
using Layers = std::vector<std::vector<std::string>>;

// "src/NAME" as NAME, or empty.
std::string folderWord(const std::string& word) {
  if (word.rfind("src/", 0) != 0 || word.size() == 4) return "";
  const std::string name = word.substr(4);
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return "";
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

// What is wrong with a file of folder `from` including `path` ("drawing/circle.h"), or nothing.
std::string problemWith(const Layers& layers, const std::string& from, const std::string& path) {
  const auto slash = path.find('/');
  if (slash == std::string::npos) return "names no folder";
  const std::string to = path.substr(0, slash);
  if (to != from && path.compare(slash, 8, "/detail/") == 0) {
    return "is another module's detail";
  }
  std::map<std::string, std::size_t> depth;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    for (const std::string& name : layers[i]) depth[name] = i;
  }
  if (!depth.count(from)) return "comes from a folder that the drawing does not name";
  if (!depth.count(to)) return "is in a folder that the drawing does not name";
  if (to == from || depth[to] > depth[from]) return "";
  return depth[to] == depth[from] ? "goes sideways" : "goes up";
}

struct Include {
  std::string file;  // relative to src/
  int line;
  std::string path;
};

// The path of a line's #include "...", or empty.
std::string quotedInclude(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return "";
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || line[at] != '"') return "";
  const std::size_t end = line.find('"', at + 1);
  return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
}

// Every #include "..." of every file under src/.
std::vector<Include> includesOfSources(const fs::path& src) {
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
      ++number;
      if (const std::string path = quotedInclude(text); !path.empty()) {
        found.push_back({fs::relative(entry.path(), src).generic_string(), number, path});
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

TEST(Layers, TheRulesAgainstASmallDrawing) {
  const Layers layers = layersOf(
      "# x\n\n## Layout\n\nText.\n\n"
      "    src/top       the top\n"
      "       |          more about src/top\n"
      "    src/left src/right   side by side\n"
      "    src/ground    the bottom\n\n"
      "## Later\n\n    src/elsewhere   not the layout\n");
  ASSERT_EQ(layers, (Layers{{"top"}, {"left", "right"}, {"ground"}}));
  const struct {
    const char* from;
    const char* path;
    const char* problem;
  } cases[] = {
      {"top", "left/a.h", ""},
      {"top", "ground/a.h", ""},
      {"left", "left/a.h", ""},
      {"left", "left/detail/a.h", ""},
      {"left", "ground/a.h", ""},
      {"ground", "top/a.h", "goes up"},
      {"ground", "left/a.h", "goes up"},
      {"left", "right/a.h", "goes sideways"},
      {"top", "ground/detail/a.h", "is another module's detail"},
      {"top", "elsewhere/a.h", "is in a folder that the drawing does not name"},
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
}

TEST(Layers, EveryIncludeInSrcFollowsTheReadmesDrawing) {
  const fs::path root = SMEAR_SOURCE_DIR;
  const Layers layers = layersOf(readFile(root / "README.md"));
  ASSERT_FALSE(layers.empty()) << "README.md's Layout section draws no layers";

  // The drawing and the folders agree.
  std::set<std::string> drawn, folders;
  for (const auto& layer : layers) drawn.insert(layer.begin(), layer.end());
  for (const auto& entry : fs::directory_iterator(root / "src")) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  EXPECT_EQ(drawn, folders) << "README.md's Layout section and the folders of src/ differ";

  std::vector<std::string> problems;
  for (const Include& include : includesOfSources(root / "src")) {
    const std::string from = include.file.substr(0, include.file.find('/'));
    const std::string problem = problemWith(layers, from, include.path);
    if (!problem.empty()) {
      problems.push_back("src/" + include.file + ":" + std::to_string(include.line) + ": \"" +
                         include.path + "\" " + problem);
    }
  }
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}

TEST(Layers, TheLibrariesLinkInTheDrawingsOrder) {
  // CMakeLists.txt names the layers' libraries from the bottom up, below the host's.
  const fs::path root = SMEAR_SOURCE_DIR;
  const std::string cmake = readFile(root / "CMakeLists.txt");
  const std::string opening = "set(SMEAR_LAYERS ";
  const auto at = cmake.find(opening);
  ASSERT_NE(at, std::string::npos) << "CMakeLists.txt names no SMEAR_LAYERS";
  std::istringstream names(
      cmake.substr(at + opening.size(), cmake.find(')', at) - at - opening.size()));
  std::vector<std::string> linked;
  for (std::string name; names >> name;) linked.insert(linked.begin(), name);

  std::vector<std::string> drawn;
  for (const auto& layer : layersOf(readFile(root / "README.md"))) {
    drawn.insert(drawn.end(), layer.begin(), layer.end());
  }
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front(), "host");
  drawn.erase(drawn.begin());
  EXPECT_EQ(linked, drawn);
}

}  // namespace
