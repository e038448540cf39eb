#!/bin/bash
set -euo pipefail
echo "uhid: $(ls -l /dev/uhid)"
ls /work
