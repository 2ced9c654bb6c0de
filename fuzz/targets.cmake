# The fuzz targets, one per input that comes from outside: NAME.cpp in fuzz/,
# its seed corpus and findings in fuzz/corpus/NAME/. fuzz/CMakeLists.txt builds
# them with libFuzzer; the test build replays every corpus file through the
# same entry point (fuzz/replay_main.cpp), so a finding once fixed stays fixed.
# PARLEYBOT_FUZZ_NEEDS_<NAME> names what a target links beside the control
# and its test doubles.
set(PARLEYBOT_FUZZ_TARGETS
  framing_fuzz
  records_fuzz
  web_reply_fuzz
  server_chat_fuzz
  supervisor_fuzz
  server_web_fuzz
  host_protocol_fuzz
  socks5_fuzz)
set(PARLEYBOT_FUZZ_NEEDS_server_chat_fuzz parleyserver)
set(PARLEYBOT_FUZZ_NEEDS_server_web_fuzz parleyserver_pages)
set(PARLEYBOT_FUZZ_NEEDS_host_protocol_fuzz parleybot_cli_core)
set(PARLEYBOT_FUZZ_NEEDS_socks5_fuzz parleybot_asio)
