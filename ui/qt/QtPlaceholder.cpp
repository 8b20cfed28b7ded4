// Anchors the Qt layer's library while its first classes are written.
namespace trelvin::ui::qt {
int QtLayerAnchor() { return 0; }
}  // namespace trelvin::ui::qt
