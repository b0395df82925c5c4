// Where the edit masks take the user's decimal, thousands and overflow characters.
// Until the user record is read at log-on none of them is set, and the masks fall back to
// the letters themselves and '!'.
#include "al_1/edit_mask.h"

EditUserChars edit_user_chars() { return EditUserChars{0, 0, 0}; }
