# Build and unit-test dependencies.
ensure_packages build-essential cmake pkg-config libgtest-dev libbenchmark-dev libpng-dev
