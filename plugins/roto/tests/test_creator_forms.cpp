// The start-up test of the roto and colour plug-in: the creators its own declarations name,
// against the forms of the tables they are made from (creator_forms.h).
#include "creator_forms.h"

namespace {

class CreatorForms : public CreatorFormsTest {};

TEST_F(CreatorForms, EveryDeclarationMatchesTheFormOfItsCreator) {
    checkDeclared("roto", {"RotoShape", "ColorMatch", "AddMix", "HueCurves", "CHue", "HueKey",
                           "CCorrect"});
}

} // namespace
