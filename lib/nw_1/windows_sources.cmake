# The transport's files that only one of the two systems builds, relative to lib/nw_1.
set(ZAMO_NW_WINDOWS_ONLY
  fd_channel_win.cpp
  ipc_multi.cpp
  ipc_name.cpp
  ipc_pipe.cpp
  ipc_pipe_security.cpp
  local_socket_win.cpp
  remcfg_port_win.cpp
  sock_platform_win.cpp
  sspi_login.cpp
  sspi_status_text.cpp
  sspisecurity.cpp
)
# fork and exec, descriptor pipes and socket pairs.
set(ZAMO_NW_POSIX_ONLY
  child_reap.cpp
  child_start.cpp
  fd_channel.cpp
  p_attach.cpp
  sock_platform_posix.cpp
)
