// Drawing pixels per CSS pixel. SDL sizes the canvas by the device's pixel ratio; on a phone at 3
// that is nine drawing pixels per CSS pixel, and without a fast GPU the frame rate follows the
// pixel count. The page decides (Module.renderPixelRatio, capped there); the browser scales the
// canvas up to the screen.
mergeInto(LibraryManager.library, {
  emscripten_get_device_pixel_ratio: function () {
    var device = (typeof devicePixelRatio == "number" && devicePixelRatio) || 1;
    return Module.renderPixelRatio ? Module.renderPixelRatio(device) : device;
  },
});
