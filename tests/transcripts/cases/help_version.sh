# --help lists every option and every key of --target and --controller;
# --version names the program. Both end with status 0 and start nothing.
vyx --help
vyx --version
