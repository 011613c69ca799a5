"""What an X display shows, read straight through Xlib: whether a window is
mapped and the pixels of a screen area, fast enough to time a window's first
paint (a screenshot tool costs a process start per look)."""
import ctypes
import ctypes.util

IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class _WindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("border_width", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong),
        ("c_class", ctypes.c_int),
        ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


class _Image(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A window that went away between two looks is no reason to end the run.
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)


class XScreen:
    def __init__(self, display_name):
        self._x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x.XGetWindowAttributes.argtypes = [
            ctypes.c_void_p,
            ctypes.c_ulong,
            ctypes.POINTER(_WindowAttributes),
        ]
        self._x.XGetImage.restype = ctypes.POINTER(_Image)
        self._x.XGetImage.argtypes = [
            ctypes.c_void_p,
            ctypes.c_ulong,
            ctypes.c_int,
            ctypes.c_int,
            ctypes.c_uint,
            ctypes.c_uint,
            ctypes.c_ulong,
            ctypes.c_int,
        ]
        self._x.XDestroyImage.argtypes = [ctypes.POINTER(_Image)]
        self._x.XQueryTree.argtypes = [
            ctypes.c_void_p,
            ctypes.c_ulong,
            ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
            ctypes.POINTER(ctypes.c_uint),
        ]
        self._x.XFree.argtypes = [ctypes.c_void_p]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._x.XSetErrorHandler(_ignore_errors)
        self._display = self._x.XOpenDisplay(display_name.encode())
        if not self._display:
            raise RuntimeError(f"cannot open the display {display_name}")
        self._root = self._x.XDefaultRootWindow(self._display)

    def close(self):
        self._x.XCloseDisplay(self._display)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def viewable(self, window):
        attributes = _WindowAttributes()
        if not self._x.XGetWindowAttributes(self._display, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == IS_VIEWABLE

    def top_level_windows(self):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self._x.XQueryTree(
            self._display,
            self._root,
            ctypes.byref(root),
            ctypes.byref(parent),
            ctypes.byref(children),
            ctypes.byref(count),
        ):
            return []
        try:
            return [children[i] for i in range(count.value)]
        finally:
            if children:
                self._x.XFree(children)

    def viewable_width(self, min_width):
        """Whether a top-level window at least min_width wide is mapped."""
        for window in self.top_level_windows():
            attributes = _WindowAttributes()
            if (
                self._x.XGetWindowAttributes(self._display, window, ctypes.byref(attributes))
                and attributes.map_state == IS_VIEWABLE
                and attributes.width >= min_width
            ):
                return True
        return False

    def grab(self, x, y, width, height):
        """The screen's pixels in that area, 4 bytes each, row after row."""
        image = self._x.XGetImage(
            self._display, self._root, x, y, width, height, ALL_PLANES, Z_PIXMAP
        )
        if not image:
            raise RuntimeError("cannot read the screen")
        try:
            if image.contents.bits_per_pixel != 32:
                raise RuntimeError(f"{image.contents.bits_per_pixel} bits per pixel")
            stride = image.contents.bytes_per_line
            raw = ctypes.string_at(image.contents.data, stride * height)
        finally:
            self._x.XDestroyImage(image)
        if stride == width * 4:
            return raw
        return b"".join(raw[row * stride : row * stride + width * 4] for row in range(height))


def share_differing(one, other, width, height, step=6, tolerance=24):
    """The share of pixels (on a grid of every `step`th pixel) where any colour
    channel of the two images differs by more than `tolerance`."""
    differing = total = 0
    for row in range(0, height, step):
        base = row * width * 4
        for column in range(0, width * 4, step * 4):
            at = base + column
            total += 1
            if (
                abs(one[at] - other[at]) > tolerance
                or abs(one[at + 1] - other[at + 1]) > tolerance
                or abs(one[at + 2] - other[at + 2]) > tolerance
            ):
                differing += 1
    return differing / total
