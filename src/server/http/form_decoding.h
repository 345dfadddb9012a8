// Decoding of query texts and form bodies ("application/x-www-form-urlencoded")
// into name=value lines.
#pragma once

#include <string>
#include <string_view>

#include "platform/name_value_list.h"

namespace tavimo {

// One piece decoded as a whole: "+" becomes a blank, "%" and two hexadecimal
// digits the byte they give, "%%" a "%", and any other "%" one blank in place
// of itself and of the (up to two) characters after it.
std::string FormDecode(std::string_view piece);

// Cuts `text` at every "&", skips empty pieces and adds each decoded piece to
// `fields` as one line, in order; an encoded "=" in a name therefore ends the
// name.
void DecodeFormFields(std::string_view text, NameValueList& fields);

}  // namespace tavimo
