-- No hardware in the private test server: the null sink is its only device.
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
