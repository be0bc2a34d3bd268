// The start-up test of the Keylight plug-in: the creators its own declarations name, against
// the forms of the tables they are made from (creator_forms.h).
#include "ZuxKeylight.h"
#include "creator_forms.h"

namespace {

class CreatorForms : public CreatorFormsTest {
protected:
    void SetUp() override {
        CreatorFormsTest::SetUp();
        // This program links the plug-in before its start-up code could run.
        zuKeylightDeclare();
    }
};

TEST_F(CreatorForms, EveryDeclarationMatchesTheFormOfItsCreator) {
    checkDeclared("keylight", {"Keylight_1v4", "Keylight_1v3"});
}

} // namespace
