# Where the Windows build keeps what it builds once (sourced by the scripts).
cs_cache="${CS_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/centroservizi-windows}"
cs_prefix="$cs_cache/prefix"
cs_qt="$cs_cache/qt"
cs_stamp="$cs_cache/toolchain.stamp"
