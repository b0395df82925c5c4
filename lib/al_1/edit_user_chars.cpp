// Where the edit masks take the user's decimal, thousands and overflow characters: the user
// record, whose fields stay 0 ("not set") until the user's resources are read.
#include "al_1/edit_mask.h"
#include "al_1/user_info.h"

EditUserChars edit_user_chars() { return EditUserChars{user_info.radixchar, user_info.thousep, user_info.overflow_ch}; }
