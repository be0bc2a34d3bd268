// The start-up test of the roto and colour plug-in: the creators its own declarations name,
// against the forms of the tables they are made from (creator_forms.h).
#include "creator_forms.h"
#include "kitgen_now.h"

namespace {

class CreatorForms : public CreatorFormsTest {
protected:
    void SetUp() override {
        CreatorFormsTest::SetUp();
        ASSERT_EQ(declareKitGenNow(), 0);
    }
};

TEST_F(CreatorForms, EveryDeclarationMatchesTheFormOfItsCreator) {
    checkDeclared("roto", {"RotoShape", "ColorMatch", "AddMix", "HueCurves", "CHue", "HueKey",
                           "CCorrect"});
}

} // namespace
