// Checks that the includes of a source tree run one way: reads every #include "..." of the
// tree's .h and .cpp files (tests/ folders left out), joins each file with its header as one
// module, and fails on a circle of modules or on a module that includes one of a higher layer.
//
//   include_layers <tree> <layers file> [include folder under the tree ...]
//
// The layers file holds lines "<layer> <path>", bottom layer 0; a path is a folder or a file
// stem under the tree, and the longest path that holds a module names its layer. An include
// is looked up beside the including file, then in each include folder; one found in none of
// them (the platform, another library) is not part of the graph.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Module(const fs::path& rel) { return (rel.parent_path() / rel.stem()).generic_string(); }

bool InTests(const fs::path& rel) {
  for (const auto& part : rel)
    if (part == "tests") return true;
  return false;
}

// The quoted includes of one file.
std::vector<std::string> Includes(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
    size_t open = line.find('"', i + 7);
    if (open == std::string::npos) continue;
    size_t close = line.find('"', open + 1);
    if (close == std::string::npos) continue;
    out.push_back(line.substr(open + 1, close - open - 1));
  }
  return out;
}

struct LAYERS {
  std::vector<std::pair<std::string, int>> rules;  // path, layer
  // The layer of a module, -1 when no path holds it.
  int Of(const std::string& module) const {
    int layer = -1;
    size_t best = 0;
    for (const auto& [path, n] : rules) {
      bool holds = module == path || (module.size() > path.size() && module.compare(0, path.size(), path) == 0 &&
                                      module[path.size()] == '/');
      if (holds && path.size() >= best) {
        best = path.size();
        layer = n;
      }
    }
    return layer;
  }
};

bool ReadLayers(const fs::path& file, LAYERS* layers) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    int n;
    std::string path;
    if (!(words >> n >> path)) return false;
    layers->rules.emplace_back(path, n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: include_layers <tree> <layers file> [include folder ...]\n");
    return 2;
  }
  fs::path root = argv[1];
  LAYERS layers;
  if (!ReadLayers(argv[2], &layers)) {
    fprintf(stderr, "cannot read the layers file %s\n", argv[2]);
    return 2;
  }
  std::vector<fs::path> searchDirs;
  for (int i = 3; i < argc; ++i) searchDirs.push_back(root / argv[i]);

  std::map<std::string, std::set<std::string>> edges;  // module -> modules it includes
  std::map<std::string, std::string> sample;             // edge "a>b" -> the file that makes it
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    fs::path ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    fs::path rel = fs::relative(entry.path(), root);
    if (InTests(rel)) continue;
    std::string from = Module(rel);
    edges[from];
    for (const std::string& inc : Includes(entry.path())) {
      std::vector<fs::path> candidates{entry.path().parent_path() / inc};
      for (const fs::path& d : searchDirs) candidates.push_back(d / inc);
      for (const fs::path& c : candidates) {
        if (!fs::is_regular_file(c)) continue;
        std::string to = Module(fs::relative(fs::canonical(c), fs::canonical(root)));
        if (to != from) {
          edges[from].insert(to);
          sample.emplace(from + ">" + to, rel.generic_string() + " includes \"" + inc + "\"");
        }
        break;
      }
    }
  }

  int faults = 0;
  for (const auto& [from, tos] : edges) {
    int lf = layers.Of(from);
    if (lf < 0) {
      printf("%s: no layer names it\n", from.c_str());
      ++faults;
      continue;
    }
    for (const std::string& to : tos) {
      int lt = layers.Of(to);
      if (lt > lf) {
        printf("upward include: %s (layer %d -> %d)\n", sample[from + ">" + to].c_str(), lf, lt);
        ++faults;
      }
    }
  }

  // Circles: the strongly connected components of more than one module.
  std::map<std::string, int> index, low;
  std::vector<std::string> stack;
  std::set<std::string> onStack;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    onStack.insert(v);
    for (const std::string& w : edges[v]) {
      if (!index.count(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (onStack.count(w)) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] != index[v]) return;
    std::vector<std::string> component;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      onStack.erase(w);
      component.push_back(w);
    } while (w != v);
    if (component.size() > 1) {
      std::sort(component.begin(), component.end());
      printf("include circle:");
      for (const std::string& m : component) printf(" %s", m.c_str());
      printf("\n");
      ++faults;
    }
  };
  std::vector<std::string> modules;
  for (const auto& [m, _] : edges) modules.push_back(m);
  for (const std::string& m : modules)
    if (!index.count(m)) visit(m);

  printf("%zu modules, %d faults\n", modules.size(), faults);
  return faults ? 1 : 0;
}
