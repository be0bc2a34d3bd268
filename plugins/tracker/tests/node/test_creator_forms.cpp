// The start-up test of the plug-in: every creator its start-up header declares, against the
// form of the table it is made from (creator_forms.h).
#include "creator_forms.h"

namespace {

class CreatorForms : public CreatorFormsTest {};

TEST_F(CreatorForms, EveryDeclarationMatchesTheFormOfItsCreator) {
    checkFamilies({"tracker"}, 3, 3);
}

} // namespace
