-- No Bluetooth in the private test server (it would look for BlueZ on the system bus).
bluez_monitor.enabled = false
