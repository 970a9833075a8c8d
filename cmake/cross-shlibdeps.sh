#!/bin/sh
# dpkg-shlibdeps for a cross build's package. The cross toolchain's
# libraries (libc6-<arch>-cross and friends, under /usr/<triplet>/lib) carry
# dependency information that names the cross packages or qualifies the
# target's own ones ("libc6:arm64", "libgcc-s1-arm64-cross"). This runs
# dpkg-shlibdeps as given and maps those names to the target's packages
# (libc6, libgcc-s1), which is what the package needs on its own machine.
# QUIBTRAK_DEB_ARCH names the target architecture.
set -eu
arch=${QUIBTRAK_DEB_ARCH:?QUIBTRAK_DEB_ARCH names the target architecture}
case " $* " in
  *" -O "* | *" -O"*) ;;
  *) exec dpkg-shlibdeps "$@" ;;  # --version, --help
esac
output=$(dpkg-shlibdeps "$@")
printf '%s\n' "$output" | sed -e "s/-$arch-cross\\b//g" -e "s/:$arch\\b//g"
