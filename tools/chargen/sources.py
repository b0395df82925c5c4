"""Decoders over the machine's own converters: glibc iconv and ICU (C API).

Each answers the one BMP code point a native byte string decodes to, or None
when the converter rejects it, decodes it to more or less than one character,
or leaves the Basic Multilingual Plane.
"""
import ctypes
import ctypes.util

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                        ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
_libc.iconv_close.argtypes = [ctypes.c_void_p]


def _single(text):
    if text is None or len(text) != 1 or ord(text) > 0xFFFF:
        return None
    return ord(text)


class Iconv:
    def __init__(self, charset):
        self.handle = _libc.iconv_open(b"UTF-32LE", charset.encode())
        if self.handle in (None, ctypes.c_void_p(-1).value):
            raise RuntimeError(f"iconv has no {charset}")

    def decode(self, data):
        _libc.iconv(self.handle, None, None, None, None)  # reset the shift state
        src = ctypes.create_string_buffer(data, len(data))
        out = ctypes.create_string_buffer(64)
        in_ptr = ctypes.c_char_p(ctypes.addressof(src))
        out_ptr = ctypes.c_char_p(ctypes.addressof(out))
        in_left = ctypes.c_size_t(len(data))
        out_left = ctypes.c_size_t(64)
        result = _libc.iconv(self.handle, ctypes.byref(in_ptr), ctypes.byref(in_left),
                             ctypes.byref(out_ptr), ctypes.byref(out_left))
        if result == ctypes.c_size_t(-1).value or in_left.value != 0:
            return None
        if _libc.iconv(self.handle, None, None, ctypes.byref(out_ptr), ctypes.byref(out_left)) != 0:
            return None
        produced = out.raw[:64 - out_left.value]
        return _single(produced.decode("utf-32-le"))


_icu = None
_ICU_VERSION = 72


def _icu_lib():
    global _icu
    if _icu is None:
        _icu = ctypes.CDLL(f"libicuuc.so.{_ICU_VERSION}")
    return _icu


class Icu:
    def __init__(self, name):
        lib = _icu_lib()
        self.open = getattr(lib, f"ucnv_open_{_ICU_VERSION}")
        self.open.restype = ctypes.c_void_p
        self.open.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
        self.to_uchars = getattr(lib, f"ucnv_toUChars_{_ICU_VERSION}")
        self.to_uchars.restype = ctypes.c_int32
        self.to_uchars.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p,
                                   ctypes.c_int32, ctypes.POINTER(ctypes.c_int)]
        set_cb = getattr(lib, f"ucnv_setToUCallBack_{_ICU_VERSION}")
        set_cb.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                           ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
        stop = ctypes.cast(getattr(lib, f"UCNV_TO_U_CALLBACK_STOP_{_ICU_VERSION}"), ctypes.c_void_p)
        err = ctypes.c_int(0)
        self.handle = self.open(name.encode(), ctypes.byref(err))
        if err.value > 0 or not self.handle:
            raise RuntimeError(f"ICU has no converter {name}")
        set_cb(self.handle, stop, None, None, None, ctypes.byref(err))
        self.reset = getattr(lib, f"ucnv_reset_{_ICU_VERSION}")
        self.reset.argtypes = [ctypes.c_void_p]

    def decode(self, data):
        self.reset(self.handle)
        out = (ctypes.c_uint16 * 8)()
        err = ctypes.c_int(0)
        n = self.to_uchars(self.handle, out, 8, data, len(data), ctypes.byref(err))
        if err.value > 0 or n != 1:
            return None
        if 0xD800 <= out[0] <= 0xDFFF:
            return None
        return out[0]
