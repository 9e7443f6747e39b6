"""`pip install ./python` without network access, into a fresh virtual
environment, from a copy of the source tree as a clone has it; the installed
package then answers from a loopback JPNIC."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import _fake_registries

SOURCE = os.environ.get("ARDELINK_SOURCE_DIR")
# What the package's build needs of the tree.
PARTS = ["CMakeLists.txt", "cmake", "include", "src", "host", "tools", "python"]


def copy_tree(target: pathlib.Path) -> None:
    ignore = shutil.ignore_patterns("build", "*.egg-info", "__pycache__")
    for part in PARTS:
        source = pathlib.Path(SOURCE) / part
        if source.is_dir():
            shutil.copytree(source, target / part, ignore=ignore)
        else:
            shutil.copy2(source, target / part)


@pytest.mark.skipif(not SOURCE, reason="ARDELINK_SOURCE_DIR names no source tree")
def test_pip_installs_the_package_offline(tmp_path):
    tree = tmp_path / "ardelink"
    tree.mkdir()
    copy_tree(tree)
    # The child processes run neither under the sanitizers nor on the build's modules.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONPATH", "ASAN_OPTIONS")}
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    # Nothing from the network, nothing kept in the home folder.
    env.update(PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_CACHE_DIR="1", PIP_NO_INPUT="1")
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True, env=env, timeout=120)
    python = str(venv / "bin" / "python")
    subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-build-isolation",
                    "--quiet", str(tree / "python")], check=True, env=env, timeout=500, cwd=tree)

    fakes = _fake_registries.Registries()
    try:
        shown = subprocess.run(
            [python, "-c", "import ardelink, sys; "
             "print(ardelink.lookup('192.41.192.1', servers={'jpnic': sys.argv[1]}).organization); "
             "print(ardelink.__file__)", fakes.servers["jpnic"]],
            capture_output=True, text=True, check=True, env=env, timeout=60, cwd=tmp_path)
    finally:
        fakes.stop()
    organization, module = shown.stdout.splitlines()
    assert organization == "社団法人 日本ネットワークインフォメーションセンター"
    assert module.startswith(str(venv))
