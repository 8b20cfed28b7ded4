// The password box: prompt, focus, the typed text on OK, nothing on Cancel.
#include <gtest/gtest.h>

#include "tests/ui/fakes/FakeWindowView.h"
#include "ui/ControlIds.h"
#include "ui/PasswordDialog.h"

namespace trelvin::ui {
namespace {

namespace pw = ctl::password;

// With nothing typed yet, the dialog must already show its caption and prompt, put focus on the
// edit with its text selected, and hold no result until OK or Cancel.
TEST(PasswordDialog, ShowsThePromptAndSelectsThePasswordField) {
    test::FakeWindowView view;
    PasswordDialog dialog(view, kPasswordPrompt);
    dialog.Open();
    EXPECT_EQ(view.caption, "Password Entry");
    EXPECT_EQ(view.GetText(pw::kPrompt), "Please Enter Password");
    EXPECT_EQ(view.focus, pw::kEdit);
    EXPECT_TRUE(view.focusSelectedAll);
    EXPECT_FALSE(dialog.Result().has_value());
}

TEST(PasswordDialog, OkCopiesTheTextAndCancelGivesNone) {
    test::FakeWindowView view;
    PasswordDialog ok(view, kPasswordPrompt);
    ok.Open();
    view.SetText(pw::kEdit, "zeb_Trimlab");
    ok.OnOk();
    ASSERT_TRUE(ok.Result().has_value());
    EXPECT_EQ(*ok.Result(), "zeb_Trimlab");
    // The typed text here is one that IsFactoryPassword accepts, so the string Result hands back
    // can go straight into that check.
    EXPECT_TRUE(IsFactoryPassword(*ok.Result()));

    // A second dialog on the same fake view: Cancel leaves Result empty even if the shared edit
    // still holds text typed for the first dialog.
    PasswordDialog cancel(view, kPasswordPrompt);
    cancel.Open();
    cancel.OnCancel();
    EXPECT_FALSE(cancel.Result().has_value());
}

}  // namespace
}  // namespace trelvin::ui
