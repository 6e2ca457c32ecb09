// The seam between the program and a spelling engine. Words cross it in
// UTF-8; an engine that works in another encoding converts at its side.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tumek {

class Speller {
 public:
  virtual ~Speller() = default;
  // True when the dictionary knows `word` (or it was accepted).
  virtual bool Known(std::string_view word) = 0;
  // Spellings the dictionary suggests for `word`, best first.
  virtual std::vector<std::string> Suggest(std::string_view word) = 0;
  // Makes `word` known for as long as the speller lives.
  virtual void Accept(std::string_view word) = 0;
};

// A Hunspell speller over the dictionary at `base` (the path of its .aff and
// .dic files without the extension); null when they cannot be loaded.
std::unique_ptr<Speller> OpenHunspell(const std::string& base);

}  // namespace tumek
