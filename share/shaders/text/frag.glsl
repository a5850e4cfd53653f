// The text layer: nearly transparent pixels are left out, so they neither
// cover the picture nor take the depth buffer.
varying vec2 v_textureCoord;
uniform sampler2D u_texture;

void main()
{
    vec4 color = texture2D(u_texture, v_textureCoord);
    if (color.a < 0.1)
        discard;
    gl_FragColor = color;
}
