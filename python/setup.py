"""Builds the extension with the project's CMake (the whole source tree is
one folder up) and puts the module and the shared library it links into the
wheel."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent


def project_version() -> str:
    text = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(ardelink\s+VERSION\s+([0-9.]+)", text)
    if not match:
        raise RuntimeError("no project version in CMakeLists.txt")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build_dir = pathlib.Path(os.environ.get("ARDELINK_CMAKE_BUILD_DIR")
                                 or pathlib.Path(self.build_temp) / "cmake").resolve()
        staging = build_dir / "staging"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
        run = lambda *args: subprocess.run(list(args), check=True)  # noqa: E731
        run("cmake", "-S", str(SOURCE), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DARDELINK_BUILD_PYTHON=ON",
            "-DARDELINK_BUILD_TESTS=OFF",
            "-DARDELINK_BUILD_TOOL=OFF",
            "-DARDELINK_BUILD_BENCHMARKS=OFF",
            "-DARDELINK_BUILD_FUZZERS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}")
        run("cmake", "--build", str(build_dir), "--target", "ardelink_python", "--parallel", jobs)
        if staging.exists():
            shutil.rmtree(staging)
        run("cmake", "--install", str(build_dir), "--component", "python",
            "--prefix", str(staging))
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        for built in (staging / "ardelink").iterdir():
            # The module, and the library under its soname (symlinks resolved).
            if built.name.endswith(".so") or re.fullmatch(r"libardelink\.so\.\d+", built.name):
                shutil.copyfile(built, target / built.name)


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("ardelink._ardelink")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
