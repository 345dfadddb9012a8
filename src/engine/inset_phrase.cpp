/*
 * Keeps one replaceable phrase source in a function-local static; InsetPhrase calls it when set
 * and GeneratePhrase otherwise.
 */
#include "engine/inset_phrase.h"

#include "server/access/password_cipher.h"

namespace tavimo {
namespace {

PhraseSource& Source() {
  static PhraseSource source;
  return source;
}

}  // namespace

std::string InsetPhrase() { return Source() ? Source()() : GeneratePhrase(); }

void SetInsetPhraseSource(PhraseSource source) { Source() = std::move(source); }

}  // namespace tavimo
