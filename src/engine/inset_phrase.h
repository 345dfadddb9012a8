// Where Inset takes the machine phrase for fields marked "暗号化". The
// phrase is asked for afresh at every encipherment and never kept.
#pragma once

#include <functional>
#include <string>

namespace tavimo {

using PhraseSource = std::function<std::string()>;

// The phrase from the source in place; GeneratePhrase() when none is set.
std::string InsetPhrase();

// Puts `source` in place of GeneratePhrase (tests use a fixed phrase); an
// empty source restores GeneratePhrase.
void SetInsetPhraseSource(PhraseSource source);

}  // namespace tavimo
