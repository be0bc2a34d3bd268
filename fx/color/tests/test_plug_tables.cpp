// The start-up test of the operators' library: every creator its families' start-up headers
// declare, against the form of the table it is made from (creator_forms.h).
#include "ZuiBytes.h"
#include "creator_forms.h"

namespace {

class PlugTables : public CreatorFormsTest {};

TEST_F(PlugTables, EveryDeclarationMatchesTheFormOfItsCreator) {
    // The program uses the operators' library, so that scripts find its creators.
    ASSERT_EQ(ZuiBytes::thisClassName(), ZuiName("Bytes"));
    checkFamilies({"color", "composite", "filter", "transform", "flipbook", "fileio", "generate",
                   "paint"},
                  150, 100);
    // Most operators keep their image sub-plugs stowed through a script's load.
    EXPECT_GE(stowedAfterLoad, 120u);
}

} // namespace
