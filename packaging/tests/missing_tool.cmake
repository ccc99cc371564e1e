# Stands in for a validator that is not installed, so its test fails loudly.
message(FATAL_ERROR "${TOOL} is not installed: run tools/install-deps.sh")
