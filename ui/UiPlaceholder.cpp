// The window logic library; its classes live in the files beside this one.
namespace trelvin::ui_detail {
int LibraryAnchor() { return 0; }
}  // namespace trelvin::ui_detail
