// SPDX-License-Identifier: MIT
// Shows the first of its children whose natural width fits its own width; the last one
// when none does. Aligned to the trailing edge.
import QtQuick

Item {
    id: container

    readonly property Item shown: {
        const variants = container.children
        for (let i = 0; i < variants.length; ++i) {
            if (variants[i].implicitWidth <= container.width)
                return variants[i]
        }
        return variants.length > 0 ? variants[variants.length - 1] : null
    }

    implicitWidth: 0
    implicitHeight: shown ? shown.implicitHeight : 0

    onChildrenChanged: {
        for (let i = 0; i < children.length; ++i) {
            const variant = children[i]
            variant.visible = Qt.binding(() => container.shown === variant)
            variant.anchors.right = container.right
            variant.anchors.verticalCenter = container.verticalCenter
        }
    }
}
